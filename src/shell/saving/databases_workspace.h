#pragma once

#include "shell/databases/tree_workspace.h"

namespace pelorin::shell {

// The workspace of the program's databases as the tree commands use it: the tree's node data,
// the lock-and-save protocol of shared databases, closing, and the list of known databases.
class DatabasesWorkspace final : public TreeWorkspace {
 public:
  TreeItemRef ItemOfNode(gui::TreeNode& node) override;
  bool ReloadIfChangedByOthers(TPwdBase& database) override;
  [[nodiscard]] bool LockDatabase(TPwdBase& database, int seconds, bool forced) override;
  void UnlockDatabase(TPwdBase& database) override;
  void EndTakenLock(TPwdBase& database) override;
  void SaveIfModified(TPwdBase& database) override;
  void CloseDatabaseAndRefresh(TPwdBase& database) override;
  void RemoveDatabase(TPwdBase& database) override;
  void ClearRecordList() override;
};

// The program's one workspace; it works on the databases and the main window's views on the GUI
// thread, and no other thread may touch it.
DatabasesWorkspace& ProgramWorkspace();

}  // namespace pelorin::shell
