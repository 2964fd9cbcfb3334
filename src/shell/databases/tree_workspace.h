#pragma once

#include <functional>

namespace pelorin {
class TPwdBase;
class TPwdFolder;
}  // namespace pelorin

namespace pelorin::gui {
class TreeNode;
}

namespace pelorin::shell {

class TMainForm;

// The item behind a node of the folder tree: a database (folder nullptr) or a folder of one.
struct TreeItemRef {
  TPwdBase* database = nullptr;
  TPwdFolder* folder = nullptr;
  bool IsDatabase() const { return database != nullptr && folder == nullptr; }
};

// What the main window's commands need of the workspace of databases: which item a tree node
// stands for, the protocol of changing a shared database (reload, lock, save, unlock) and the
// list of known databases. The workspace implements it; commands reach it through
// CurrentTreeWorkspace().
class TreeWorkspace {
 public:
  virtual ~TreeWorkspace() = default;

  virtual TreeItemRef ItemOfNode(gui::TreeNode& node) = 0;
  // Reloads the database the change works on (selected or not) when another program saved it;
  // true when it re-read it (its items and the tree's nodes were replaced). One that cannot be
  // read again is closed and the failure raised.
  virtual bool ReloadIfChangedByOthers(TPwdBase& database) = 0;
  // Takes the database's lock, asking Retry/Cancel while another holds it; false when the user
  // gave up.
  [[nodiscard]] virtual bool LockDatabase(TPwdBase& database, int seconds, bool forced) = 0;
  virtual void UnlockDatabase(TPwdBase& database) = 0;
  // Ends one level of a lock that LockDatabase took, whatever the database's options say now
  // (the change under the lock may have switched its concurrent write access off).
  virtual void EndTakenLock(TPwdBase& database) { UnlockDatabase(database); }
  virtual void SaveIfModified(TPwdBase& database) = 0;
  // Closes the database and shows the tree and list again.
  virtual void CloseDatabaseAndRefresh(TPwdBase& database) = 0;
  // Takes the database out of the list of known databases and frees it.
  virtual void RemoveDatabase(TPwdBase& database) = 0;
  // Empties the record list, which may point into the database's items.
  virtual void ClearRecordList() = 0;
};

// The workspace the commands use (nullptr until the program's start sets one). The start sets
// it and the commands read it on the GUI thread: no other thread may touch it.
TreeWorkspace* CurrentTreeWorkspace();
void SetTreeWorkspace(TreeWorkspace* workspace);

// A window handler that runs a command on the workspace's databases; nothing without a
// workspace.
template <class F>
std::function<void(TMainForm&)> WithWorkspace(F command) {
  return [command](TMainForm& mf) {
    if (TreeWorkspace* workspace = CurrentTreeWorkspace()) command(mf, *workspace);
  };
}

}  // namespace pelorin::shell
