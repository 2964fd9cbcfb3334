/*
 * Turns a text of comma-separated name=value entries into changes on one record. SplitValuesText
 * cuts the text in one pass, ApplyValuesText then asks FindTarget what each name stands for and
 * sets either the icon or a field. Entries are applied in the order of the text, so of two entries
 * for the same field the later one is set last. An error in one entry does not undo or stop the
 * others.
 */
#include "shell/databases/values_text.h"

#include <charconv>
#include <exception>

#include "database/attachments/icon_list.h"
#include "database/file/pwd_base.h"
#include "database/items/fields.h"
#include "database/items/pwd_password.h"
#include "gui/dialogs/message_box.h"
#include "shell/program/command_line.h"

namespace pelorin::shell {

namespace {

// The position of the first `c` outside double quotes at or after `from`, npos when none.
size_t FindUnquoted(std::string_view text, char c, size_t from) {
  bool quoted = false;
  for (size_t i = from; i < text.size(); ++i) {
    if (text[i] == '"') {
      // Each quote flips the state, so an opening quote that is never closed hides every separator
      // up to the end of the text.
      quoted = !quoted;
    } else if (text[i] == c && !quoted) {
      return i;
    }
  }
  return std::string_view::npos;
}

std::string ExpandLineBreaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == '\x01') {
      out += "\r\n";
    } else {
      out += c;
    }
  }
  return out;
}

// A whole decimal number, or false.
bool ParseDecimal(std::string_view text, int32_t& value) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // For "12x" from_chars stores 12 and stops at the x; only the comparison with the end refuses
  // it. Callers must not use the value after false.
  return ec == std::errc() && ptr == end;
}

struct Target {
  ValueTarget kind = ValueTarget::kNone;
  TPwdField* field = nullptr;
};

Target FindTarget(TPwdFieldsList& fields, const std::string& name) {
  TPwdField* field = nullptr;
  if (name == "@icon@") return {ValueTarget::kIcon, nullptr};
  // "@#12" looks for id 12. "@#" alone is too short and is looked up as a field name, while "@#x"
  // finds nothing and does not fall back to the name.
  if (name.size() > 2 && name.compare(0, 2, "@#") == 0) {
    int32_t id = 0;
    if (ParseDecimal(std::string_view(name).substr(2), id)) field = fields.FindById(id);
  } else if (name == "@title@") {
    field = fields.GetTitleField();
  } else if (name == "@url@") {
    field = fields.FindByKind(kKindUrl);
  } else if (name == "@password@") {
    field = fields.FindByKind(kKindPassword);
  } else {
    field = fields.FindByName(name);
  }
  if (field == nullptr) return {};
  const uint8_t kind = field->Kind();
  if (kind == kKindCreated || kind == kKindModified || kind == kKindModifiedBy) return {};
  return {ValueTarget::kField, field};
}

}  // namespace

std::vector<ValueEntry> SplitValuesText(std::string_view values) {
  std::vector<ValueEntry> entries;
  size_t start = 0;
  // With "a=1,b=2" the starts are 0, 4 and then 8, which is past the size of 7 and ends the loop.
  // A start equal to the size, after a trailing comma, gives an empty entry that has no "=" and is
  // dropped.
  while (start <= values.size()) {
    size_t end = FindUnquoted(values, ',', start);
    if (end == std::string_view::npos) end = values.size();
    const std::string_view entry = TrimControls(values.substr(start, end - start));
    const size_t equals = FindUnquoted(entry, '=', 0);
    if (equals != std::string_view::npos) {
      ValueEntry e;
      e.name = StripQuotes(TrimControls(entry.substr(0, equals)));
      e.value = ExpandLineBreaks(StripQuotes(TrimControls(entry.substr(equals + 1))));
      if (!e.name.empty()) entries.push_back(std::move(e));
    }
    start = end + 1;
  }
  return entries;
}

int32_t CheckedIconNumber(std::string_view value, int32_t custom_icons) {
  int32_t number = 0;
  if (!ParseDecimal(TrimControls(value), number)) return 0;
  // The valid numbers run from 0 up to, but not including, the first custom number plus the count
  // of custom icons.
  if (number < 0 || number >= kFirstCustomIcon + custom_icons) return 0;
  return number;
}

void ApplyValuesText(TPwdPassword& record, std::string_view values) {
  TPwdFieldsList* fields = record.GetFields();
  if (fields == nullptr) return;
  for (const ValueEntry& entry : SplitValuesText(values)) {
    try {
      const Target target = FindTarget(*fields, entry.name);
      if (target.kind == ValueTarget::kIcon) {
        TPwdBase* base = record.GetBase();
        record.SetIcon(
            CheckedIconNumber(entry.value, base != nullptr ? base->Icons().GetCount() : 0));
      } else if (target.kind == ValueTarget::kField) {
        target.field->SetAsText(entry.value);
      }
    } catch (...) {
      ShowError(std::string(), std::current_exception());
    }
  }
}

}  // namespace pelorin::shell
