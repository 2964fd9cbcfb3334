/*
 * Loads and stores the export dialog's choices as named values in one section of the settings
 * store. Both functions must use the same key and value type for a choice, or a saved one is not
 * found again.
 */
#include "reports/export/export_options.h"

#include "platform/settings/settings_store.h"

namespace pelorin {

TExportOptions ReadExportOptions(SettingsStore& store) {
  TExportOptions o;
  // Each field's initial value serves as the fallback for its own key.
  o.FileName = store.ReadString(kExportSection, "FileName", o.FileName);
  o.Delimiter = store.ReadString(kExportSection, "Delimiter", o.Delimiter);
  o.ColumnTitles = store.ReadBool(kExportSection, "ExpColNames", o.ColumnTitles);
  o.FolderNames = store.ReadBool(kExportSection, "ExpFoldNames", o.FolderNames);
  o.SameStructureOnly = store.ReadBool(kExportSection, "SimilarFoldersOnly", o.SameStructureOnly);
  o.AllColumns = store.ReadBool(kExportSection, "ExportAllCols", o.AllColumns);
  const int32_t scope = store.ReadInteger(kExportSection, "Scope", 0);
  // The number is checked before the cast: a stored -1, for instance, leaves Scope at its initial
  // value.
  if (scope >= 0 && scope <= static_cast<int32_t>(TExportScope::kCurrentFolderAndChildren)) {
    o.Scope = static_cast<TExportScope>(scope);
  }
  return o;
}

void WriteExportOptions(SettingsStore& store, const TExportOptions& o) {
  store.WriteString(kExportSection, "FileName", o.FileName);
  store.WriteString(kExportSection, "Delimiter", o.Delimiter);
  store.WriteBool(kExportSection, "ExpColNames", o.ColumnTitles);
  store.WriteBool(kExportSection, "ExpFoldNames", o.FolderNames);
  store.WriteBool(kExportSection, "SimilarFoldersOnly", o.SameStructureOnly);
  store.WriteBool(kExportSection, "ExportAllCols", o.AllColumns);
  // Stored as a number, so renumbering the TExportScope values would change what existing settings
  // mean.
  store.WriteInteger(kExportSection, "Scope", static_cast<int32_t>(o.Scope));
}

}  // namespace pelorin
