/*
 * Carries the choice made in the properties dialog into a database and its file.
 * ApplyDatabaseProperties drives the work: a possible file move comes first, then, under the
 * database's lock, a re-read, the settings, the users and the saves. Settings that differ mark the
 * database modified, and with concurrent write access on that mark decides at the end between a
 * save and a mere release of the file. Prompts, views and saving are reached through
 * PropertiesSteps, which DefaultPropertiesSteps binds to the main window and the tree.
 */
#include "shell/properties/apply_database_properties.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string_view>

#include "database/file/pwd_base.h"
#include "database/users/pwd_users.h"
#include "gui/application/wait_cursor.h"
#include "gui/controls/tree_view.h"
#include "gui/dialogs/message_box.h"
#include "gui/services/shell_services.h"
#include "platform/program/app_paths.h"
#include "platform/settings/database_locations.h"
#include "platform/system/system_error.h"
#include "platform/text_time/text.h"
#include "shell/databases/databases_tree.h"
#include "shell/databases/open_database.h"
#include "shell/databases/shared_database_lock.h"
#include "shell/databases/tree_workspace.h"
#include "shell/dragdrop/drop_locks.h"
#include "shell/mainwindow/main_form.h"
#include "shell/properties/session_logon.h"

namespace pelorin::shell {

namespace {

// Gives the folder that must exist before the file can be moved into it.
std::string FolderOf(const std::string& path) {
  return std::filesystem::path(path).parent_path().string();
}

// Copies a file into a new one beside nothing else (the target must not exist yet), flushed.
void CopyIntoNewFile(const std::string& from, const std::string& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) ThrowLastSystemError(from);
  // O_EXCL makes this fail with EEXIST when the target exists, so the copy cannot overwrite it.
  // That path does not unlink the target either, because the file there is not ours.
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (out < 0) {
    // Kept before close, which may set errno itself.
    const int error = errno;
    ::close(in);
    throw SystemError(to, error);
  }
  int error = 0;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = errno;
      break;
    }
    if (n == 0) break;
    // A write may take fewer bytes than asked. If 40000 of 65536 bytes were taken, done is 40000
    // and the next write asks for the remaining 25536.
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out, buffer + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) {
        error = errno;
        break;
      }
      done += w;
    }
    if (error != 0) break;
  }
  // The caller removes the source right after this function returns, so the data must have reached
  // the disk by then.
  if (error == 0 && ::fsync(out) != 0) error = errno;
  // Close can report a write error of its own; an earlier error is kept because it came first.
  if (::close(out) != 0 && error == 0) error = errno;
  ::close(in);
  if (error != 0) {
    ::unlink(to.c_str());
    throw SystemError(to, error);
  }
}

// Texts that differ only in what TrimAscii removes count as equal, so such an edit does not mark
// the database modified.
bool SameText(std::string_view a, std::string_view b) { return TrimAscii(a) == TrimAscii(b); }

// Compares by position, so the lists A, B and B, A differ. A null membership counts as an empty
// list.
bool SameGuids(const TPwdBaseUser& a, const TPwdBaseUser& b) {
  const TPwdBaseUsersList* la = a.Membership();
  const TPwdBaseUsersList* lb = b.Membership();
  const int32_t na = la == nullptr ? 0 : la->Count();
  const int32_t nb = lb == nullptr ? 0 : lb->Count();
  if (na != nb) return false;
  for (int32_t i = 0; i < na; ++i) {
    if (la->GetItem(i)->Guid() != lb->GetItem(i)->Guid()) return false;
  }
  return true;
}

bool SameUser(const TPwdBaseUser& a, const TPwdBaseUser& b) {
  if (a.Name() != b.Name() || a.GetPassword().view() != b.GetPassword().view() ||
      a.Rights() != b.Rights() || a.Description() != b.Description() || a.Kind() != b.Kind() ||
      a.Enabled() != b.Enabled() || a.HasGroups() != b.HasGroups()) {
    return false;
  }
  // HasGroups is known to be equal on both sides here, so asking one of them is enough.
  if (a.IsDatabaseGroup() || a.HasGroups()) return SameGuids(a, b);
  return true;
}

// Calling an empty std::function throws std::bad_function_call; an unset step is skipped instead.
void Call(const std::function<void(TPwdBase&)>& step, TPwdBase& db) {
  if (step) step(db);
}

// The move: closed, moved, opened again in every case (from the old place when the move
// failed), with the password and the session logon it had.
void MoveFile(TPwdBase& db, const DatabasePropertiesChoice& choice, const PropertiesSteps& steps) {
  // Password and logon are copied before the close, because reopening needs the one and
  // RestoreLogon the other.
  const SecureBuffer password = db.GetPassword();
  const SessionLogon logon = CaptureLogon(db);
  // When the user cancels, the file stays where it is and ApplyDatabaseProperties goes on with the
  // remaining settings.
  if (!steps.close_database || !steps.close_database(db)) return;
  BusyScope busy;
  Call(steps.close_and_refresh, db);
  auto reopen = [&] {
    db.Open(password.view());
    RestoreLogon(db, logon);
    Call(steps.show_reopened, db);
  };
  try {
    ForcePrivateFolder(FolderOf(choice.file_name));
    steps.move_file(db.FileName(), choice.file_name);
    // The name changes only once the file has moved. When a step before this throws, FileName() is
    // still the old path, and reopen finds the file there.
    db.SetFileName(choice.file_name);
  } catch (...) {
    reopen();
    throw;
  }
  reopen();
}

void ApplySettings(TPwdBase& db, const DatabasePropertiesChoice& choice,
                   const PropertiesSteps& steps) {
  auto changed = [&db] { db.SetModified(true); };
  if (db.Name() != choice.name) {
    db.SetName(choice.name);
    changed();
    Call(steps.name_changed, db);
  }
  const std::string_view typed = choice.password.view();
  // An untouched box still holds the placeholder and changes nothing. An emptied box differs from
  // a password that was set and replaces it with an empty one.
  if (typed != kKeptPassword && typed != db.GetPassword().view()) {
    db.SetPassword(typed);
    changed();
  }
  if (db.CryptAlgorithms() != choice.crypt_algorithms) {
    db.SetCryptAlgorithms(choice.crypt_algorithms);
    changed();
  }
  if (db.RequireLogon() != choice.require_logon) {
    db.SetRequireLogon(choice.require_logon);
    changed();
  }
  if (db.AutoLogonWindowsUser() != choice.auto_logon) {
    db.SetAutoLogonWindowsUser(choice.auto_logon);
    changed();
  }
  if (db.LogChanges() != choice.log_changes) {
    db.SetLogChanges(choice.log_changes);
    changed();
  }
  if (db.ConcurrentWrite() != choice.concurrent_write) {
    db.SetConcurrentWrite(choice.concurrent_write);
    changed();
  }
  if (!SameText(db.Description(), choice.description)) {
    db.SetDescription(std::string(TrimAscii(choice.description)));
    changed();
  }
  // Without the option bit the database keeps its own earlier copies and folder, whatever the
  // dialog showed.
  if ((choice.options & kOptionIndividualBackup) != 0) {
    db.SetBackupCopies(choice.backup_copies);
    // The dialog shows the folder expanded, so it is collapsed again for storing.
    db.SetBackupFolder(CollapseAppPath(choice.backup_folder));
  }
  if ((choice.options & kOptionOwnAutoClose) != 0) {
    db.SetInactiveTimeout(choice.inactive_seconds);
  }
  db.SetOptions(choice.options);
}

}  // namespace

// Gives the file its new name by a hard link and then removes the old name, so the content is
// reachable under at least one name throughout. Only where linking is impossible does it fall back
// to a copy.
void MoveDatabaseFile(const std::string& from, const std::string& to) {
  // A hard link fails when the target exists: nothing there is ever replaced.
  if (::link(from.c_str(), to.c_str()) == 0) {
    // If the old name cannot be removed, the new one is taken back, which leaves the file as it
    // was.
    if (::unlink(from.c_str()) != 0) {
      const int error = errno;
      ::unlink(to.c_str());
      throw SystemError(from, error);
    }
    return;
  }
  const int error = errno;
  // EXDEV means another file system, EPERM or ENOTSUP one without hard links; only these lead to a
  // copy. Other errors, such as EEXIST for an occupied target, are raised.
  if (error != EXDEV && error != EPERM && error != ENOTSUP) throw SystemError(to, error);
  CopyIntoNewFile(from, to);
  if (::unlink(from.c_str()) != 0) {
    const int unlink_error = errno;
    ::unlink(to.c_str());
    throw SystemError(from, unlink_error);
  }
}

bool UsersDiffer(const TPwdBaseUsersList& copy, const TPwdBaseUsersList& current) {
  if (copy.Count() != current.Count()) return true;
  for (int32_t i = 0; i < copy.Count(); ++i) {
    if (!SameUser(*copy.GetItem(i), *current.GetItem(i))) return true;
  }
  return false;
}

void ApplyDatabaseProperties(TPwdBase& db, const DatabasePropertiesChoice& choice,
                             bool had_password, const PropertiesSteps& steps) {
  std::error_code ignored;
  // Without a file on disk there is nothing to move and only the path is set. The error_code
  // overload does not throw; a check that fails counts as no file.
  if (db.FileName().empty() || !std::filesystem::exists(db.FileName(), ignored)) {
    db.SetFileName(choice.file_name);
  } else if (choice.move_answer == IDYES && choice.file_name != db.FileName()) {
    MoveFile(db, choice, steps);
  }

  TreeWorkspace& workspace = steps.workspace != nullptr ? *steps.workspace : DropWorkspace();
  // Unlocked by the state the lock is taken in: switching "Concurrent write access" off below
  // must not keep the lock until the database closes.
  const bool takes_lock = TakesLock(db, choice.concurrent_write);
  // A move made above stays done when the lock is refused.
  if (!workspace.LockDatabase(db, gui::kLockWaitSeconds, choice.concurrent_write)) return;
  // The destructor runs when the function ends, after the title update, and also when a step in
  // between throws.
  struct Unlock {
    TreeWorkspace& workspace;
    TPwdBase& db;
    bool taken;
    ~Unlock() {
      if (taken) {
        workspace.EndTakenLock(db);
      } else {
        workspace.UnlockDatabase(db);
      }
    }
  } unlock{workspace, db, takes_lock};

  // A re-read would forget the action-log server's secrets that only this session holds.
  const std::string certificate = db.LogServerCertificate();
  const SecureBuffer log_password = db.GetLogServerPassword();
  (void)workspace.ReloadIfChangedByOthers(db);
  db.SetLogServerCertificate(certificate);
  db.SetLogServerPassword(log_password.view());

  ApplySettings(db, choice, steps);
  bool log_changed = false;
  if (db.LogUserActions() != choice.log_user_actions) {
    db.SetLogUserActions(choice.log_user_actions);
    log_changed = true;
  }
  if (db.LogServer() != choice.log_server) {
    db.SetLogServer(choice.log_server);
    log_changed = true;
  }
  // Null users leave the database's list alone.
  if (choice.users != nullptr && UsersDiffer(*choice.users, db.Users())) {
    db.Users().Assign(*choice.users);
    if (db.Users().Count() == 1) db.Users().GetItem(0)->SetRights("");
    db.SetModified(true);
  }
  // The same session again with the rights the users give now (the first user when its entry
  // is gone).
  RestoreLogon(db, CaptureLogon(db));
  // Changed action-log settings are saved at once, even without concurrent write access. When that
  // save leaves the database unmodified, the block below only releases the file.
  if (log_changed && steps.save_database) steps.save_database(db, BackupChoice::kWithBackup);
  // With concurrent write access, pending changes are saved while the lock is still held. Without
  // it they stay marked as modified for a later save.
  if (db.ConcurrentWrite()) {
    if (db.Modified()) {
      if (steps.save_database) steps.save_database(db, BackupChoice::kWithBackup);
    } else {
      db.ReleaseFile();
    }
  }
  if (had_password) Call(steps.check_open_state, db);
  if (steps.update_title) steps.update_title();
}

PropertiesSteps DefaultPropertiesSteps() {
  PropertiesSteps steps;
  steps.workspace = &DropWorkspace();
  steps.close_database = [](TPwdBase& db) { return CloseDatabase(db); };
  steps.close_and_refresh = [](TPwdBase& db) { CloseDatabaseAndRefresh(&db); };
  steps.move_file = MoveDatabaseFile;
  steps.show_reopened = [](TPwdBase& db) {
    if (MainForm() == nullptr) return;
    gui::TreeView& tree = *MainForm()->Ui().Tree;
    if (gui::TreeNode* node = FindTreeNode(tree, &db)) {
      if (!AddFolderNodes(tree, *node, true, ExpandFoldersSetting(), 0))
        SetDatabaseNodeState(*node, true);
    }
    // The selected node may be the same as before, so the handler is called by hand to show the
    // reopened database.
    if (tree.OnSelectionChange) tree.OnSelectionChange(tree);
  };
  steps.name_changed = [](TPwdBase& db) {
    if (MainForm() == nullptr) return;
    gui::TreeView& tree = *MainForm()->Ui().Tree;
    // Namesakes may come or go with the new name.
    if (FindTreeNode(tree, &db) != nullptr) UpdateDatabaseCaptions(tree);
  };
  steps.save_database = SaveDatabase;
  steps.check_open_state = [](TPwdBase& db) {
    CheckOpenState(db, MainForm() != nullptr ? MainForm()->Ui().Tree : nullptr, false, true);
  };
  steps.update_title = [] {
    if (MainForm() != nullptr && MainForm()->Workspace().UpdateTitle) {
      MainForm()->Workspace().UpdateTitle();
    }
  };
  return steps;
}

}  // namespace pelorin::shell
