#pragma once

// The drop-down list of folder structures that the template editor and the export share: one
// entry per set of field definitions below a start folder, each with the folder that owns those
// fields and the column set of a collection that belongs to that structure, and the handler that
// shows the chosen entry's set in an embedded columns editor.

#include <vector>

namespace pelorin {

class TPwdFolder;
class TzqColListCollection;
class TzqColumnsList;
struct TColumnsEditor;

namespace gui {
class ComboBox;
}

// One entry of the list: the folder that owns the structure's fields and its column set.
struct TStructureEntry {
  const TPwdFolder* Owner = nullptr;
  TzqColumnsList* Columns = nullptr;
};

struct TStructureFolderList {
  // Each entry's data is its index in Entries.
  gui::ComboBox* List = nullptr;
  std::vector<TStructureEntry> Entries;
  // The set the editor shows, or none.
  TzqColumnsList* CurrentList = nullptr;
};

// Which folders below the start folder FillStructureFolderList offers.
enum class TStructureScope {
  // The start folder and every sub-folder the user may see that owns its fields.
  kAllStructures,
  // The start folder's structure only.
  kStartFolderOnly,
};

// Refills the list from `start` (and, for kAllStructures, every sub-folder the user may see,
// depth first in item order): for `start` and each folder that owns its fields, the entry
// "\" + the folder's path for the owner O of its fields. O's set is the best set of `sets` for
// O when that is exact, else a new set of `sets` (a copy of the inexact best one, when there is
// one); it is aligned with O's fields (merging). The editor's contents go back into the shown
// set first; then the first entry is chosen and, while the list is enabled, shown in the editor.
void FillStructureFolderList(TStructureFolderList& folders, TPwdFolder& start,
                             TzqColListCollection& sets, TColumnsEditor& editor,
                             TStructureScope scope = TStructureScope::kAllStructures);

// The list's change handler: the editor's contents go back into the shown set (marking it
// modified when they changed), then, while the list is enabled, the chosen entry's set is shown.
void ShowChosenStructure(TStructureFolderList& folders, TColumnsEditor& editor);

// Drops the sets that were made for structures the user only looked at (new and unchanged).
void DropUntouchedSets(TzqColListCollection& sets);

}  // namespace pelorin
