/*
 * Guards changes to databases that several programs write: reload when another program saved the
 * file, take the lock, change, save, unlock. Making or removing the lock file also stirs the
 * folder watch, so both paths read the last-change tick first and then absorb the notification,
 * leaving the tick as it was. A reload replaces the database's items, so pointers taken before it
 * must be looked up again.
 */
#include "shell/databases/shared_database_lock.h"

#include <algorithm>
#include <string>

#include "database/file/pwd_base.h"
#include "gui/application/application.h"
#include "gui/application/wait_cursor.h"
#include "gui/dialogs/message_box.h"
#include "gui/languages/resource_strings.h"
#include "gui/services/auto_refresh.h"
#include "platform/text_time/clock.h"
#include "shell/databases/database_discovery.h"
#include "shell/databases/databases_tree.h"
#include "shell/databases/save_database.h"
#include "shell/mainwindow/main_form.h"
#include "shell/program/shell_state.h"

namespace pelorin::shell {

namespace {

// Puts the kept tick back and lets the automatic refresh go again, also after an error.
class KeptTickRestore {
 public:
  explicit KeptTickRestore(uint32_t kept) : kept_(kept) { LockAutoRefresh(); }
  // The tick goes back before the refresh is released, so that no automatic refresh acts on the
  // temporary value.
  ~KeptTickRestore() {
    ShellRunState().LastChangeTick = kept_;
    UnlockAutoRefresh();
  }
  KeptTickRestore(const KeptTickRestore&) = delete;
  KeptTickRestore& operator=(const KeptTickRestore&) = delete;

 private:
  uint32_t kept_;
};

}  // namespace

bool TakesLock(const TPwdBase& db, bool force) {
  return force || (db.ConcurrentWrite() && !db.ReadOnly());
}

void AbsorbOwnChange(uint32_t kept_tick) {
  const std::function<void()> check =
      MainForm() != nullptr ? MainForm()->Workspace().CheckChanges : nullptr;
  if (!check) {
    return;
  }
  const KeptTickRestore restore(kept_tick);
  // Zero marks that nothing has been noted yet: with a kept tick of 5000, a check that sets 5012
  // ends the loop, and the destructor puts 5000 back.
  ShellRunState().LastChangeTick = 0;
  for (int attempt = 0; attempt < 3; ++attempt) {
    check();
    if (ShellRunState().LastChangeTick != 0) {
      break;
    }
    Sleep(1);
  }
}

bool LockDatabase(TPwdBase& db, int32_t seconds, bool force) {
  if (!TakesLock(db, force)) {
    return true;
  }
  const BusyScope busy;
  const bool was_locked = db.IsLocked();
  for (;;) {
    // Read anew for each try, because messages handled after the question may have noted a genuine
    // change, which an older tick would undo.
    const uint32_t kept = ShellRunState().LastChangeTick;
    if (db.LockDatabase(seconds)) {
      if (!was_locked) {
        AbsorbOwnChange(kept);  // the lock file was made in the watched folder
      }
      return true;
    }
    const int answer = MsgBox(
        FormatText(LoadResString("Cannot lock database '%s' for exclusive access."), {db.Name()}),
        MB_RETRYCANCEL | MB_ICONWARNING);
    if (gui::Application* app = gui::Application::Current()) {
      app->ProcessMessages();
    }
    if (answer != IDRETRY) {
      return false;
    }
  }
}

namespace {

void Unlock(TPwdBase& db, bool force) {
  const uint32_t kept = ShellRunState().LastChangeTick;
  if (db.UnlockDatabase(force)) {
    AbsorbOwnChange(kept);  // the lock file went from the watched folder
  }
}

}  // namespace

void UnlockDatabase(TPwdBase& db, bool force) {
  // `force` ends all levels but does not widen this test: a lock forced on an unshared database is
  // passed over here and needs EndTakenLock.
  if (TakesLock(db, false)) {
    Unlock(db, force);
  }
}

void EndTakenLock(TPwdBase& db) { Unlock(db, false); }

void SaveIfModified(TPwdBase* db) {
  if (db == nullptr) {
    db = GetSelectedDatabase(MainForm() != nullptr ? MainForm()->Ui().Tree : nullptr);
  }
  if (db != nullptr && db->ConcurrentWrite() && db->Modified()) {
    SaveDatabaseAndRefresh(db, BackupChoice::kWithBackup);
  }
}

bool ReadAgainIfChangedByOthers(TPwdBase& db, gui::TreeView& tree, gui::ListView* list) {
  // Copied before the rescan, which may drop the database; from then on the code compares the
  // address of `db` but does not use the object.
  const std::string file = db.FileName();
  ReloadFailures failures;
  const bool rebuilt = RebuildTreeAndList(tree, list,
                                          {.keep_list_selection = true,
                                           .changed_only = true,
                                           .reset_current = true,
                                           .rescan = true,
                                           .failures = &failures});
  TPwdBase* after = FindDatabaseByFileName(file);
  const bool failed = std::any_of(failures.begin(), failures.end(),
                                  [&db](const ReloadFailure& f) { return f.database == &db; });
  if (failed) {
    // The change stops; its caller tells the user, once, about every database.
    throw DatabaseReadAgainError(ReloadFailuresText(failures));
  }
  ReportReloadFailures(failures);
  // A database no longer listed counts as changed, since the caller must not go on with it; one
  // still listed counts only when this rescan read it again.
  return after == nullptr || (rebuilt && GetScanMark(*after) == ScanMark::kNewOrReread);
}

bool ReloadIfChangedByOthers(TPwdBase* db) {
  TMainForm* mf = MainForm();
  if (mf == nullptr) {
    return false;
  }
  if (db == nullptr) {
    db = GetSelectedDatabase(mf->Ui().Tree);
  }
  if (db == nullptr || !db->ConcurrentWrite()) {
    return false;
  }
  return ReadAgainIfChangedByOthers(*db, *mf->Ui().Tree, mf->Ui().RecordList);
}

}  // namespace pelorin::shell
