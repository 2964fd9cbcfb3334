#pragma once

// The text reports and exports show for a record's field: its display text, and for "modified
// by" the name of the user or group whose GUID the stored value holds.

#include <functional>
#include <string>
#include <string_view>

namespace pelorin {

class TPwdBase;
class TPwdField;
class TPwdPassword;

// The name that a "modified by" value (a GUID in its first 16 bytes) stands for.
using TUserNamer = std::function<std::string(TPwdBase& database, const std::string& value)>;

// The user's or group's name for a "modified by" value as the main window shows it (the shell's
// UserNameFromGuid); empty when no shell is there.
std::string ShellUserName(TPwdBase& database, const std::string& value);

// The field's display text for the record (masked as the session must see it); for "modified
// by" the name `namer` gives. A record that no logged-on user modified (a value shorter than a
// GUID, or the null GUID) shows no name, as in the record list; so does a record outside a
// database or a call without a namer.
std::string FieldTextWithUserName(TPwdPassword& record, TPwdField& field, const TUserNamer& namer);
// The same from the field's display text, read already.
std::string FieldTextWithUserName(TPwdPassword& record, const TPwdField& field,
                                  std::string_view display, const TUserNamer& namer);

}  // namespace pelorin
