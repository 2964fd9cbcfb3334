#pragma once

#include <string>

namespace pelorin {

// The settings file of the device copy, beside its program: it makes the copy keep its
// settings there and find its databases in its own folder.
inline constexpr char kPortableSettingsFile[] = "Pelorin.ini";

struct PortableSettings {
  // The database file-name template (the policy, else the user's setting); not written when
  // empty.
  std::string db_file_name_template;
  // The interface language's abbreviation; empty for the built-in language (not written).
  std::string language;
};

// Writes "DefBasesPath" = "%APP%" and the values given into section "Options" of
// `target_folder` + "Pelorin.ini"; other keys of a file that is there stay as they are.
void WritePortableSettings(const std::string& target_folder, const PortableSettings& settings);

// The template as the device copy should use it: the policy "DbFileNameTemplate", else the
// user's setting; empty when neither gives one.
std::string ConfiguredDbFileNameTemplate();

}  // namespace pelorin
