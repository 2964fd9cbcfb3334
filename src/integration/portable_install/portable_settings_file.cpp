/*
 * Writes the settings file of the device copy and looks up the file-name template meant for it, a
 * policy taking precedence over the user's setting.
 */
#include "integration/portable_install/portable_settings_file.h"

#include "platform/program/app_paths.h"
#include "platform/settings/policies.h"
#include "platform/settings/settings_store.h"

namespace pelorin {

void WritePortableSettings(const std::string& target_folder, const PortableSettings& settings) {
  std::string folder = target_folder;
  // Both "/media/stick" and "/media/stick/" lead to "/media/stick/Pelorin.ini".
  if (!folder.empty() && folder.back() != '/') folder += '/';
  TAppIniFile ini(folder + kPortableSettingsFile);
  const std::string section = "Options";
  ini.WriteString(section, "DefBasesPath", kAppPathMacro);
  if (!settings.db_file_name_template.empty()) {
    ini.WriteString(section, "DbFileNameTemplate", settings.db_file_name_template);
  }
  if (!settings.language.empty()) ini.WriteString(section, "Language", settings.language);
}

std::string ConfiguredDbFileNameTemplate() {
  PolicyValue policy;
  // A policy that is present but empty does not count, so the user's setting still applies.
  if (ReadPolicy("DbFileNameTemplate", PolicyKind::Text, policy) && !policy.text.empty()) {
    return policy.text;
  }
  return AppSettings().ReadString("", "DbFileNameTemplate", "");
}

}  // namespace pelorin
