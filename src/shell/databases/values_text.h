#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pelorin {
class TPwdPassword;
}

namespace pelorin::shell {

// One "name=value" entry of a values text, both unquoted; the value's 0x01 bytes stand for CR LF.
struct ValueEntry {
  std::string name;
  std::string value;
  bool operator==(const ValueEntry&) const = default;
};

// Splits a values text (what the "add" command and the browser side hand in): entries are
// separated by commas outside double quotes; each entry, trimmed, splits at its first "=" outside
// double quotes into a name and a value, each unquoted when it is enclosed in double quotes.
// Entries without "=" or with an empty name are left out.
std::vector<ValueEntry> SplitValuesText(std::string_view values);

// What an entry's name stands for among a record's fields.
enum class ValueTarget : uint8_t {
  kNone,   // no field: the entry is ignored
  kField,  // a field of the record
  kIcon,   // the record's icon number
};

// Applies the entries to a record that is being edited or inserted: "@#<id>" the field with
// that decimal id, "@title@" the title field, "@url@" the first URL field, "@password@" the
// first password field, "@icon@" the icon number (a number beyond the built-in and the
// database's custom icons gives no icon), anything else a field of that name. Names that match
// nothing and the system fields Created, Modified and Modified by are ignored. A value a field
// refuses is shown as an error and the next entry follows.
void ApplyValuesText(TPwdPassword& record, std::string_view values);

// The icon number an "@icon@" value gives for a database with `custom_icons` custom icons: the
// number when it is a built-in or an existing custom icon, else 0 (no icon).
int32_t CheckedIconNumber(std::string_view value, int32_t custom_icons);

}  // namespace pelorin::shell
