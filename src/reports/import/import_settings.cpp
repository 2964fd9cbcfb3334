/*
 * Turns the import options into three settings values and back. Both directions go ahead only when
 * a SettingsGroup opens; the column names are stored as one string, joined on writing and split on
 * reading.
 */
#include "reports/import/import_settings.h"

#include "platform/settings/settings_store.h"

namespace pelorin {

// A bar ends a name, so a final one adds no empty entry, while an empty name inside keeps its
// column's place: "A||B|" gives "A", "" and "B".
std::vector<std::string> SplitImportFieldNames(std::string_view text) {
  std::vector<std::string> names;
  size_t start = 0;
  while (start < text.size()) {
    const size_t bar = text.find('|', start);
    if (bar == std::string_view::npos) {
      names.emplace_back(text.substr(start));
      break;
    }
    names.emplace_back(text.substr(start, bar - start));
    start = bar + 1;
  }
  return names;
}

std::string JoinImportFieldNames(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += name + "|";
  return text;
}

TImportOptions ReadImportOptions(const std::string& default_delimiter) {
  TImportOptions options;
  // Set before the store is tried, so the caller's delimiter also survives the early return.
  options.delimiter = default_delimiter;
  SettingsGroup settings(false);
  if (!settings) return options;
  SettingsStore& store = AppSettings();
  options.field_names =
      SplitImportFieldNames(store.ReadString(kImportOptionsSection, "FieldNames", ""));
  options.delimiter = store.ReadString(kImportOptionsSection, "Delimiter", default_delimiter);
  options.import_line = store.ReadInteger(kImportOptionsSection, "ImportLine", 1);
  return options;
}

void WriteImportOptions(const TImportOptions& options) {
  SettingsGroup settings(true);
  if (!settings) return;
  SettingsStore& store = AppSettings();
  store.WriteString(kImportOptionsSection, "Delimiter", options.delimiter);
  store.WriteString(kImportOptionsSection, "FieldNames", JoinImportFieldNames(options.field_names));
  store.WriteInteger(kImportOptionsSection, "ImportLine", options.import_line);
}

}  // namespace pelorin
