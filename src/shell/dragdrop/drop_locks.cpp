/*
 * Chooses the workspace for a drop and holds its database locks for the life of one object;
 * callers must check Held before changing anything.
 */
#include "shell/dragdrop/drop_locks.h"

#include "gui/services/shell_services.h"
#include "shell/databases/tree_workspace.h"
#include "shell/saving/databases_workspace.h"

namespace pelorin::shell {

TreeWorkspace& DropWorkspace() {
  if (TreeWorkspace* workspace = CurrentTreeWorkspace()) return *workspace;
  return ProgramWorkspace();
}

// A source that is the target itself is stored as nullptr, so one database is locked and released
// once. The target is locked first, and a refusal there leaves the source untouched.
DropLocks::DropLocks(TreeWorkspace& workspace, TPwdBase& target, TPwdBase* source)
    : workspace_(workspace), target_(target), source_(source == &target ? nullptr : source) {
  target_locked_ = workspace_.LockDatabase(target_, gui::kLockWaitSeconds, false);
  if (!target_locked_ || source_ == nullptr) return;
  source_locked_ = workspace_.LockDatabase(*source_, gui::kLockWaitSeconds, false);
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
