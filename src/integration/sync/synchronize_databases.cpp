#include "integration/sync/synchronize_databases.h"

#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

#include "crypto/exception.h"
#include "database/file/pwd_base.h"
#include "database/transfer/merge_databases.h"
#include "database/users/pwd_users.h"
#include "gui/application/wait_cursor.h"
#include "gui/dialogs/message_box.h"
#include "gui/languages/resource_strings.h"
#include "gui/services/service_registry.h"
#include "gui/services/shell_services.h"
#include "platform/memory/secure_buffer.h"

namespace pelorin {

namespace {

gui::ShellServices& Shell() {
  gui::ShellServices* shell = gui::Services().shell;
  if (shell == nullptr) gui::RaiseServiceMissing("ShellServices");
  return *shell;
}

// One level of a database's exclusive lock, released on every path out.
class HeldLock {
 public:
  HeldLock(gui::ShellServices& shell, TPwdBase& database)
      : shell_(shell),
        database_(database),
        held_(shell.LockDatabase(database, gui::kLockWaitSeconds, false)) {}
  ~HeldLock() {
    if (held_) shell_.UnlockDatabase(database_, false);
  }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  bool Held() const { return held_; }

 private:
  gui::ShellServices& shell_;
  TPwdBase& database_;
  bool held_;
};

// Tries the local copy's password on the closed remote copy; an error leaves it closed. A copy
// that reports to an action-log server is closed again, so that its opening is reported the
// normal way; the password is handed back for that.
SecureBuffer TryLocalPassword(TPwdBase& local, TPwdBase& remote) {
  SecureBuffer password = local.GetPassword();
  try {
    remote.Open(password.view());
  } catch (...) {
    return {};
  }
  if (!remote.LogUserActions()) return {};
  remote.Close();
  return password;
}

// The remote copy that opened with the local password gets the local user when that user has
// the same password digest there; a copy that requires a logon and still has its implicit first
// user asks for one. False when the user cancelled that logon.
bool LogOnLikeLocal(gui::ShellServices& shell, TPwdBase& local, TPwdBase& remote) {
  if (!local.IsFirstUser()) {
    TGuid user_guid;
    local.GetUserGuid(user_guid);
    const TPwdBaseUser* local_user = local.Users().FindByGuid(user_guid);
    const TPwdBaseUser* remote_user = remote.Users().FindByGuid(user_guid);
    if (local_user != nullptr && remote_user != nullptr) {
      const SecureBuffer local_digest = local_user->GetPassword();
      const SecureBuffer remote_digest = remote_user->GetPassword();
      if (local_digest.size() == remote_digest.size() &&
          local_digest.EqualsConstantTime(remote_digest.span())) {
        remote.Login(user_guid);
      }
    }
  }
  if (remote.RequireLogon() && remote.IsFirstUser()) return shell.LoginDialog(remote);
  return true;
}

std::string PartOfReport(const char* which, const std::string& name, const std::string& merged) {
  return FormatText(LoadResString(which), {name}) + " " + LoadResString("has been synchronized.") +
         "\r\n" + merged;
}

bool Synchronize(gui::ShellServices& shell, TPwdBase& local, TPwdBase& remote,
                 SyncDirection direction, SyncReport report) {
  if (SameDatabaseFile(local.FileName(), remote.FileName())) {
    MsgBox(FormatText(LoadResString("Database '%s' cannot be synchronized with its own file."),
                      {local.Name()}),
           MB_ICONHAND);
    return false;
  }
  const bool local_only = direction == SyncDirection::kLocalOnly;
  bool opened_here = false;
  SecureBuffer remembered;
  {
    BusyScope busy;
    if (!remote.IsOpen()) {
      remembered = TryLocalPassword(local, remote);
      opened_here = remote.IsOpen();
    }
  }
  if (!remote.IsOpen()) {
    if (!shell.OpenDatabase(remote, remembered.view(), !local_only, {})) return false;
  } else if (opened_here && !LogOnLikeLocal(shell, local, remote)) {
    return false;
  }
  remembered.clear();

  BusyScope busy;
  static_cast<void>(shell.SelectDatabaseNode(local));
  std::string text;
  {
    HeldLock local_lock(shell, local);
    if (!local_lock.Held()) return false;
    static_cast<void>(shell.ReloadIfChangedByOthers(local));
    if (local_only) {
      text = PartOfReport("Local database '%s'", local.Name(), MergeChanges(local, remote));
      shell.SaveIfModified(local);
    } else {
      HeldLock remote_lock(shell, remote);
      if (!remote_lock.Held()) return false;
      // Another program may have saved the remote copy since it was opened here: what it saved
      // is merged, not overwritten.
      static_cast<void>(remote.ReloadIfChangedByOthers());
      text = PartOfReport("Local database '%s'", local.Name(), MergeChanges(local, remote));
      shell.SaveIfModified(local);
      // The remote copy also receives what the local one just took over.
      text += "\r\n\r\n" +
              PartOfReport("Remote database '%s'", remote.Name(), MergeChanges(remote, local));
      if (remote.Modified()) shell.SaveDatabase(remote, true);
    }
  }
  shell.RefreshTreeSelection();
  if (report == SyncReport::kShow) MsgBox(text, MB_ICONINFORMATION);
  return true;
}

}  // namespace

bool SameDatabaseFile(const std::string& a, const std::string& b) {
  std::error_code error;
  return a == b || std::filesystem::equivalent(a, b, error);
}

bool SynchronizeDatabases(TPwdBase& local, TPwdBase& remote, SyncDirection direction,
                          SyncReport report) {
  try {
    return Synchronize(Shell(), local, remote, direction, report);
  } catch (...) {
    ShowError(std::string(), std::current_exception());
    return false;
  }
}

}  // namespace pelorin
