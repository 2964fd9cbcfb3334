/*
 * Fills a combo box with the folder structures below a start folder and swaps their column sets in
 * and out of one embedded editor. A recursive walk pushes each set into Sets and stores its
 * position as the entry's item data, which the change handler later uses to find the set again.
 * CurrentList ties the two halves together: it is the set that the editor's contents belong to, so
 * they are written back there before another set is shown.
 */
#include "reports/template_editor/structure_folder_list.h"

#include <memory>
#include <string>

#include "database/items/pwd_folder.h"
#include "database/items/pwd_items_list.h"
#include "editors/column_model.h"
#include "editors/columns/columns_editor.h"
#include "gui/combo_box.h"

namespace pelorin {

namespace {

// The folder that owns the field definitions this folder uses.
TPwdFolder& FieldsOwner(TPwdFolder& folder) {
  // Climbs towards the root until a folder has its own fields; when none has, the topmost folder
  // is the answer.
  TPwdFolder* owner = &folder;
  while (!owner->HasOwnFields() && owner->GetParent() != nullptr) owner = owner->GetParent();
  return *owner;
}

TzqColumnsList* SetForStructure(TPwdFolder& owner, TzqColListCollection& sets) {
  TzqColumnsList* best = sets.FindBestColumnList(owner);
  TzqColumnsList* set = best;
  if (best == nullptr || !best->Exact) {
    set = sets.Add();
    // Copying first means that aligning the fields below does not alter the inexact set that was
    // found.
    if (best != nullptr) set->Assign(*best);
  }
  set->SyncWithFields(owner, true);
  return set;
}

void Visit(TStructureFolderList& folders, TPwdFolder& folder, bool is_start,
           TzqColListCollection& sets) {
  if (folder.HasOwnFields() || is_start) {
    TPwdFolder& owner = FieldsOwner(folder);
    folders.Sets.push_back(SetForStructure(owner, sets));
    folders.List->Add("\\" + folder.GetPath(), static_cast<intptr_t>(folders.Sets.size() - 1));
  }
  const TPwdItemsList& items = *folder.GetItems();
  for (int32_t i = 0; i < items.Count(); ++i) {
    TPwdItem* item = items.GetItem(i);
    // A folder the user may not see shows neither its name nor anything below it.
    if (item->IsFolder() && item->HasRight("", true)) {
      Visit(folders, static_cast<TPwdFolder&>(*item), false, sets);
    }
  }
}

}  // namespace

void FillStructureFolderList(TStructureFolderList& folders, TPwdFolder& start,
                             TzqColListCollection& sets, TColumnsEditor& editor) {
  // Emptying the list is a change of its choice: nothing is shown any more by then.
  folders.CurrentList = nullptr;
  folders.List->Clear();
  folders.Sets.clear();
  Visit(folders, start, true, sets);
  if (folders.List->Count() == 0) return;
  folders.List->SetCurrentIndex(0);
  folders.CurrentList = folders.Sets.front();
  FillColumnsEditor(editor, *folders.CurrentList);
}

void ShowChosenStructure(TStructureFolderList& folders, TColumnsEditor& editor) {
  if (folders.CurrentList != nullptr) ApplyColumnsEditor(editor, folders.CurrentList);
  const int index = folders.List->CurrentIndex();
  // With no choice, or with the list disabled, the write-back above has still been done; only the
  // switch to another set is skipped.
  if (!folders.List->Enabled() || index < 0) return;
  const auto entry = static_cast<size_t>(folders.List->ItemData(index));
  if (entry >= folders.Sets.size()) return;
  folders.CurrentList = folders.Sets[entry];
  FillColumnsEditor(editor, *folders.CurrentList);
}

}  // namespace pelorin
