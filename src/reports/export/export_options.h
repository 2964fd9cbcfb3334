#pragma once

// The export dialog's choices as the settings store keeps them (section "ExportOptions"); the
// column sets of the export lie in the same section in the column-collection layout.

#include <cstdint>
#include <string>

namespace pelorin {

class SettingsStore;

inline constexpr const char kExportSection[] = "ExportOptions";

// Scopes of the export (the scope list's indexes).
enum class TExportScope : int32_t {
  kEntireDatabase = 0,
  kCurrentFolder = 1,
  kCurrentFolderAndChildren = 2,
};

struct TExportOptions {
  std::string FileName;
  // The delimiter box's text as shown ("Tab" stays the word).
  std::string Delimiter = ",";
  bool ColumnTitles = true;
  bool FolderNames = false;
  bool SameStructureOnly = false;
  bool AllColumns = true;
  TExportScope Scope = TExportScope::kEntireDatabase;
};

// Missing keys give the defaults; a scope out of range gives the entire database.
TExportOptions ReadExportOptions(SettingsStore& store);
void WriteExportOptions(SettingsStore& store, const TExportOptions& options);

}  // namespace pelorin
