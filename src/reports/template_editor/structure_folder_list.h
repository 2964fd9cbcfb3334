#pragma once

// The drop-down list of folder structures that the template editor shares with the export: one
// entry per set of field definitions below a start folder, each with the column set of a
// collection that belongs to that structure, and the handler that shows the chosen entry's set
// in an embedded columns editor.

#include <vector>

namespace pelorin {

class TPwdFolder;
class TzqColListCollection;
class TzqColumnsList;
struct TColumnsEditor;

namespace gui {
class ComboBox;
}

struct TStructureFolderList {
  gui::ComboBox* List = nullptr;
  // The set each entry shows, by entry.
  std::vector<TzqColumnsList*> Sets;
  // The set the editor shows, or none.
  TzqColumnsList* CurrentList = nullptr;
};

// Refills the list from `start` and every sub-folder the user may see, depth first in item
// order: for `start` and each folder that owns its fields, the entry "\" + the folder's path
// for the owner O of its fields. O's set is the best set of `sets` for O when that is exact,
// else a new set of `sets` (a copy of the inexact best one, when there is one); it is aligned
// with O's fields (merging). The first entry is chosen and shown in the editor.
void FillStructureFolderList(TStructureFolderList& folders, TPwdFolder& start,
                             TzqColListCollection& sets, TColumnsEditor& editor);

// The list's change handler: the editor's contents go back into the shown set (marking it
// modified when they changed), then the chosen entry's set is shown.
void ShowChosenStructure(TStructureFolderList& folders, TColumnsEditor& editor);

}  // namespace pelorin
