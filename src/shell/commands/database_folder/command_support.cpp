/*
 * Turns the selection in the tree and the record list into database, folder and record pointers,
 * gives folder nodes their place and image, and holds a database lock for a scope. Tree node data
 * is a plain integer: zero, a marker or an item's address, so code that needs an object must rule
 * out the first two before casting. Record lookups build on each other, from the current open
 * database through the selected rows to the first record.
 */
#include "shell/commands/database_folder/command_support.h"

#include "database/file/pwd_base.h"
#include "database/items/pwd_folder.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"
#include "gui/controls/list_view.h"
#include "gui/controls/tree_view.h"
#include "gui/services/auto_refresh.h"
#include "gui/services/shell_services.h"
#include "shell/databases/custom_icons.h"
#include "shell/databases/databases_tree.h"
#include "shell/databases/tree_workspace.h"
#include "shell/mainwindow/main_form.h"
#include "shell/program/app_globals.h"

namespace pelorin::shell {

namespace {
constexpr int kClosedFolderImage = 0;
}  // namespace

TPwdBase* CurrentDatabase(TMainForm& mf) { return GetSelectedDatabase(mf.Ui().Tree); }

intptr_t SelectedTreeItem(TMainForm& mf, bool skip_markers) {
  return mf.Ui().Tree != nullptr ? GetSelectedTreeItem(*mf.Ui().Tree, skip_markers) : 0;
}

TPwdFolder* SelectedTreeFolder(TMainForm& mf) {
  const intptr_t data = GetSelectedTreeItem(*mf.Ui().Tree, true);
  if (data == 0 || IsMarker(data)) {
    return nullptr;
  }
  return dynamic_cast<TPwdFolder*>(reinterpret_cast<TPwdItem*>(data));
}

std::vector<TPwdPassword*> RecordsAtRows(TPwdBase& database, const std::vector<int>& rows) {
  std::vector<TPwdPassword*> records;
  records.reserve(rows.size());
  TPwdItemsList& list = database.Records();
  for (const int row : rows) {
    // Rows outside the list and items that are not records are skipped, so the result can be
    // shorter than `rows` and positions need not match. With 3 records, rows {1, 5} give at most
    // one.
    if (row >= 0 && row < list.Count()) {
      if (auto* record = dynamic_cast<TPwdPassword*>(list.GetItem(row))) {
        records.push_back(record);
      }
    }
  }
  return records;
}

std::vector<TPwdPassword*> SelectedRecords(TMainForm& mf) {
  TPwdBase* db = CurrentDatabase(mf);
  if (db == nullptr || !db->IsOpen()) {
    return {};
  }
  return RecordsAtRows(*db, mf.Ui().RecordList->SelectedRows());
}

TPwdPassword* FirstSelectedRecord(TMainForm& mf) {
  const std::vector<TPwdPassword*> records = SelectedRecords(mf);
  return records.empty() ? nullptr : records.front();
}

int FolderNodeImage(const TPwdBase& database, int32_t icon, bool expanded) {
  if (icon <= 0) {
    return expanded ? kFolderImage : kClosedFolderImage;
  }
  return ItemIconImage(&database, icon, kFolderImage);
}

gui::TreeNode* InsertSortedFolderNode(gui::TreeView& tree, gui::TreeNode& parent,
                                      TPwdFolder& folder) {
  int index = 0;
  // Equal captions are passed over: a new "B" among "A", "B", "C" gets index 2. This keeps the
  // order only if the siblings are sorted already.
  while (index < parent.ChildCount() && parent.Child(index)->Text() <= folder.Name()) {
    ++index;
  }
  const int image = folder.GetIcon() > 0 && folder.GetBase() != nullptr
                        ? FolderNodeImage(*folder.GetBase(), folder.GetIcon(), false)
                        : kFolderImage;
  gui::TreeNode* node = tree.InsertNode(&parent, index, folder.Name(), image, ItemData(&folder));
  node->SetSelectedImage(image);
  return node;
}

// A failed lock does not stop construction, so callers must test Locked() before changing
// anything.
DatabaseLockScope::DatabaseLockScope(TreeWorkspace& workspace, TPwdBase& database)
    : workspace_(workspace),
      database_(database),
      locked_(workspace.LockDatabase(database, gui::kLockWaitSeconds, false)) {}

DatabaseLockScope::~DatabaseLockScope() {
  if (locked_) {
    workspace_.UnlockDatabase(database_);
  }
}

}  // namespace pelorin::shell
