#include "reports/columns/structure_folder_list.h"

#include <memory>
#include <string>

#include "database/items/pwd_folder.h"
#include "database/items/pwd_items_list.h"
#include "gui/columns/column_model.h"
#include "gui/columns/columns_editor.h"
#include "gui/controls/combo_box.h"

namespace pelorin {

namespace {

// The folder that owns the field definitions this folder uses: the nearest one up the parent
// chain with its own list, as TPwdFolder::GetFields finds it.
TPwdFolder& FieldsOwner(TPwdFolder& folder) {
  TPwdFolder* owner = &folder;
  while (!owner->HasOwnFields() && owner->GetParent() != nullptr) owner = owner->GetParent();
  return *owner;
}

TzqColumnsList* SetForStructure(TPwdFolder& owner, TzqColListCollection& sets) {
  TzqColumnsList* best = sets.FindBestColumnList(owner);
  TzqColumnsList* set = best;
  if (best == nullptr || !best->Exact) {
    set = sets.Add();
    if (best != nullptr) set->Assign(*best);
  }
  set->SyncWithFields(owner, true);
  return set;
}

void Visit(TStructureFolderList& folders, TPwdFolder& folder, bool is_start, TStructureScope scope,
           TzqColListCollection& sets) {
  if (folder.HasOwnFields() || is_start) {
    TPwdFolder& owner = FieldsOwner(folder);
    folders.Entries.push_back({&owner, SetForStructure(owner, sets)});
    folders.List->Add("\\" + folder.GetPath(), static_cast<intptr_t>(folders.Entries.size() - 1));
  }
  if (scope == TStructureScope::kStartFolderOnly) return;
  const TPwdItemsList& items = *folder.GetItems();
  for (int32_t i = 0; i < items.Count(); ++i) {
    TPwdItem* item = items.GetItem(i);
    // A folder the user may not see shows neither its name nor anything below it.
    if (item->IsFolder() && item->HasRight("", true)) {
      Visit(folders, static_cast<TPwdFolder&>(*item), false, scope, sets);
    }
  }
}

}  // namespace

void FillStructureFolderList(TStructureFolderList& folders, TPwdFolder& start,
                             TzqColListCollection& sets, TColumnsEditor& editor,
                             TStructureScope scope) {
  if (folders.CurrentList != nullptr) ApplyColumnsEditor(editor, folders.CurrentList);
  // Emptying the list is a change of its choice: nothing is shown any more by then.
  folders.CurrentList = nullptr;
  folders.List->Clear();
  folders.Entries.clear();
  Visit(folders, start, true, scope, sets);
  if (folders.List->Count() == 0) return;
  folders.List->SetCurrentIndex(0);
  // Choosing the entry may already have shown it through the list's change handler.
  if (folders.CurrentList == nullptr) ShowChosenStructure(folders, editor);
}

void ShowChosenStructure(TStructureFolderList& folders, TColumnsEditor& editor) {
  if (folders.CurrentList != nullptr) ApplyColumnsEditor(editor, folders.CurrentList);
  const int index = folders.List->CurrentIndex();
  if (!folders.List->Enabled() || index < 0) return;
  const auto entry = static_cast<size_t>(folders.List->ItemData(index));
  if (entry >= folders.Entries.size()) return;
  folders.CurrentList = folders.Entries[entry].Columns;
  FillColumnsEditor(editor, *folders.CurrentList);
}

void DropUntouchedSets(TzqColListCollection& sets) {
  for (int32_t i = sets.Count() - 1; i >= 0; --i) {
    const TzqColumnsList* set = sets.GetItem(i);
    if (set->IsNew && !set->Modified) sets.Delete(i);
  }
}

}  // namespace pelorin
