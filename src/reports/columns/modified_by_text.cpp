/*
 * Turns a record's field into report text. Kinds other than "modified by" pass through as display
 * text, while a "modified by" value must hold a non-null GUID before it goes, whole, to the
 * caller's namer. ShellUserName has the signature of such a namer.
 */
#include "reports/columns/modified_by_text.h"

#include <cstring>

#include "database/items/fields.h"
#include "database/items/pwd_password.h"
#include "gui/services/service_registry.h"
#include "gui/services/shell_services.h"
#include "platform/system/guid.h"

namespace pelorin {

std::string ShellUserName(TPwdBase& database, const std::string& value) {
  std::string name;
  if (gui::ShellServices* shell = gui::Services().shell) {
    shell->UserNameFromGuid(database, value, name);
  }
  return name;
}

std::string FieldTextWithUserName(TPwdPassword& record, TPwdField& field, const TUserNamer& namer) {
  return FieldTextWithUserName(record, field, field.GetDisplayText(), namer);
}

std::string FieldTextWithUserName(TPwdPassword& record, const TPwdField& field,
                                  std::string_view display, const TUserNamer& namer) {
  if (field.Kind() != kKindModifiedBy) return std::string(display);
  TGuid guid;
  // The length check must come before the memcpy, which reads a full GUID from the text. Calling
  // an empty std::function would throw.
  if (display.size() < guid.bytes.size() || record.GetBase() == nullptr || !namer) return {};
  std::memcpy(guid.bytes.data(), display.data(), guid.bytes.size());
  if (guid.IsNull()) return {};
  return namer(*record.GetBase(), std::string(display));
}

}  // namespace pelorin
