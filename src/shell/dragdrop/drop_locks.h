#pragma once

namespace pelorin {
class TPwdBase;
}

namespace pelorin::shell {

class TreeWorkspace;

// The workspace that drops change databases through: the one set for the commands, else the
// program's. Drops run on the GUI thread, the only one that may call this.
TreeWorkspace& DropWorkspace();

// The locks a drop holds: the target's database and, when it is another one, the source's.
// When the second lock is refused the first is released at once; every lock taken is released
// when the object ends (the source's first), on every path.
class DropLocks {
 public:
  DropLocks(TreeWorkspace& workspace, TPwdBase& target, TPwdBase* source);
  ~DropLocks();
  DropLocks(const DropLocks&) = delete;
  DropLocks& operator=(const DropLocks&) = delete;

  // Both locks are held.
  bool Held() const { return target_locked_ && (source_ == nullptr || source_locked_); }

 private:
  TreeWorkspace& workspace_;
  TPwdBase& target_;
  TPwdBase* source_;
  bool target_locked_ = false;
  bool source_locked_ = false;
};

}  // namespace pelorin::shell
