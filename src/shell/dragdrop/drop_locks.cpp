#include "shell/dragdrop/drop_locks.h"

#include "database/file/pwd_base.h"
#include "gui/tree_view.h"
#include "shell/commands/tree_workspace.h"
#include "shell/mainwindow/databases_tree.h"
#include "shell/saving/save_database.h"

namespace pelorin::shell {

namespace {

constexpr int kLockSeconds = 10;

// The shared-database protocol over the engine, for a program that has not set its workspace.
class EngineWorkspace : public TreeWorkspace {
 public:
  TreeItemRef ItemOfNode(gui::TreeNode& node) override {
    TPwdItem* item = NodeItem(&node);
    if (item == nullptr) return {};
    TPwdBase* base = item->GetBase();
    return {base, item == base ? nullptr : dynamic_cast<TPwdFolder*>(item)};
  }
  bool ReloadIfChangedByOthers(TPwdBase& database) override {
    return database.ConcurrentWrite() && database.ReloadIfChangedByOthers();
  }
  bool LockDatabase(TPwdBase& database, int seconds, bool forced) override {
    if ((!database.ConcurrentWrite() && !forced) || database.ReadOnly()) return true;
    return database.LockDatabase(seconds);
  }
  void UnlockDatabase(TPwdBase& database) override {
    if (database.IsLocked()) (void)database.UnlockDatabase(false);
  }
  void SaveIfModified(TPwdBase& database) override {
    if (database.ConcurrentWrite() && database.Modified()) {
      SaveDatabase(database, BackupChoice::kWithBackup);
    }
  }
  void CloseDatabaseAndRefresh(TPwdBase& database) override {
    shell::CloseDatabaseAndRefresh(&database);
  }
  void RemoveDatabase(TPwdBase&) override {}
  void ClearRecordList() override {}
};

}  // namespace

TreeWorkspace& DropWorkspace() {
  if (TreeWorkspace* workspace = CurrentTreeWorkspace()) return *workspace;
  static EngineWorkspace engine;
  return engine;
}

DropLocks::DropLocks(TreeWorkspace& workspace, TPwdBase& target, TPwdBase* source)
    : workspace_(workspace), target_(target), source_(source == &target ? nullptr : source) {
  target_locked_ = workspace_.LockDatabase(target_, kLockSeconds, false);
  if (!target_locked_ || source_ == nullptr) return;
  source_locked_ = workspace_.LockDatabase(*source_, kLockSeconds, false);
  if (!source_locked_) {
    // Nothing will change: the target is not kept locked for the rest of the session.
    target_locked_ = false;
    workspace_.UnlockDatabase(target_);
  }
}

DropLocks::~DropLocks() {
  if (source_locked_) workspace_.UnlockDatabase(*source_);
  if (target_locked_) workspace_.UnlockDatabase(target_);
}

}  // namespace pelorin::shell
