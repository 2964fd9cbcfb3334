#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pelorin {
class TPwdBase;
class TPwdFolder;
class TPwdItem;
class TPwdPassword;
}  // namespace pelorin

namespace pelorin::gui {
class TreeNode;
class TreeView;
}  // namespace pelorin::gui

namespace pelorin::shell {

class TMainForm;
class TreeWorkspace;

// The database of the tree's selected node, or nullptr.
TPwdBase* CurrentDatabase(TMainForm& mf);
// The selected tree item: a database or folder, a marker value (1: the expired-records node),
// 0 when nothing is selected; with skip_markers a marker gives its parent's item.
intptr_t SelectedTreeItem(TMainForm& mf, bool skip_markers);
// The folder (or database) of the selected node, markers giving their parent's; nullptr for
// none.
TPwdFolder* SelectedTreeFolder(TMainForm& mf);
// The current database's records at the record list's selected rows, in row order.
std::vector<TPwdPassword*> SelectedRecords(TMainForm& mf);
// The database's collected records at these rows (rows past them are left out).
std::vector<TPwdPassword*> RecordsAtRows(TPwdBase& database, const std::vector<int>& rows);
// The record at the list's first selected row, or nullptr.
TPwdPassword* FirstSelectedRecord(TMainForm& mf);

// The tree image of a folder with that icon: the folder image (open or closed by `expanded`)
// for none, a built-in record icon for 1 to 22, the database's custom icon from 23.
int FolderNodeImage(const TPwdBase& database, int32_t icon, bool expanded);
// Inserts a node for the folder under `parent`, among its siblings in caption order.
gui::TreeNode* InsertSortedFolderNode(gui::TreeView& tree, gui::TreeNode& parent,
                                      TPwdFolder& folder);

// Holds a database's lock for a scope when it was taken.
class DatabaseLockScope {
 public:
  DatabaseLockScope(TreeWorkspace& workspace, TPwdBase& database);
  ~DatabaseLockScope();
  DatabaseLockScope(const DatabaseLockScope&) = delete;
  DatabaseLockScope& operator=(const DatabaseLockScope&) = delete;
  [[nodiscard]] bool Locked() const { return locked_; }

 private:
  TreeWorkspace& workspace_;
  TPwdBase& database_;
  bool locked_;
};

}  // namespace pelorin::shell
