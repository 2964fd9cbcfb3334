#include "shell/backup/backup_restore.h"

#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "crypto/exception.h"
#include "database/file/pwd_base.h"
#include "database/items/field_value_format.h"
#include "gui/controls/button.h"
#include "gui/controls/label.h"
#include "gui/controls/tree_view.h"
#include "gui/dialogs/file_dialog.h"
#include "gui/dialogs/message_box.h"
#include "gui/forms/form.h"
#include "gui/languages/resource_strings.h"
#include "gui/services/auto_refresh.h"
#include "gui/services/shell_services.h"
#include "platform/files/checked_io.h"
#include "platform/files/path_exists.h"
#include "platform/program/app_paths.h"
#include "platform/settings/database_locations.h"
#include "platform/text_time/date_time.h"
#include "platform/text_time/text.h"
#include "shell/backup/database_file_copy.h"
#include "shell/backup/restore_dialog.h"
#include "shell/commands/database_folder/command_support.h"
#include "shell/databases/database_discovery.h"
#include "shell/databases/databases_tree.h"
#include "shell/databases/save_database.h"
#include "shell/databases/shared_database_lock.h"
#include "shell/mainwindow/main_form.h"
#include "shell/program/app_globals.h"
#include "shell/settings/apply_settings.h"

namespace pelorin::shell {

namespace {

constexpr std::string_view kUnsafeFileNameChars = "/\\:\"?*><|";

std::string WithSeparator(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

bool IsListed(const std::string& path) { return FindDatabaseByFileName(path) != nullptr; }

std::string NewFileIn(const std::optional<std::string>& folder) {
  return NewDatabaseFileName(folder, GetDbFileNameTemplate(), IsListed);
}

bool StillListed(const TPwdBase* db) {
  for (const auto& listed : DatabaseList()) {
    if (listed.get() == db) return true;
  }
  return false;
}

// The folder can be made (or is there) and is a folder.
bool UsableFolder(const std::string& folder) {
  try {
    ForcePrivateFolder(folder);
  } catch (const std::exception&) {
    return false;
  }
  return FolderExists(folder);
}

// Where a restore goes when the target's own folder cannot be had: a new name in the first
// other database folder that can; empty when there is none.
std::string OtherRestoreTarget(const std::string& target) {
  const std::string own = WithSeparator(FolderOf(target));
  for (const DatabaseFolder& entry : DatabaseFolders()) {
    const std::string folder = ExpandAppPath(entry.path);
    if (!SameText(WithSeparator(folder), own) && UsableFolder(folder)) return NewFileIn(folder);
  }
  return {};
}

// The name stored in a backup's plain part.
std::string BackupDatabaseName(const std::string& backup) {
  TPwdBase probe;
  probe.LoadFromFile(backup);
  // A file that cannot be read names itself with the reason.
  if (probe.LoadFailed()) throw Exception(probe.Name());
  return probe.Name();
}

enum class RestoreChoice { kCancel, kOverExisting, kAsNew };

RestoreChoice AskRestoreKind(TMainForm& mf, const TPwdBase& existing, const std::string& name,
                             const std::string& backup) {
  std::unique_ptr<TRestoreDialog> d = NewRestoreDialog(mf.Ui().Form);
  std::string message =
      FormatText(LoadResString("You are about to restore database '%s' from backup.\rBut database "
                               "with the same name is exists."),
                 {name});
  // The label breaks lines at new-line characters only.
  std::replace(message.begin(), message.end(), '\r', '\n');
  d->MessageLabel->SetText(message);
  d->ExistingDateLabel->SetText(FileDateText(existing.FileName()));
  d->BackupDateLabel->SetText(FileDateText(backup));
  if (d->Form->ShowModal() != gui::kModalOk) return RestoreChoice::kCancel;
  return d->OverExistingRadio->Checked() ? RestoreChoice::kOverExisting : RestoreChoice::kAsNew;
}

// Holds the lock file of a database file whether or not the database is shared (a closed
// database's sharing is not known without its password): through the listed database object
// when there is one (its lock count stays its own), else through a stand-in for the file.
class FileLock {
 public:
  explicit FileLock(const std::string& target) {
    db_ = FindDatabaseByFileName(target);
    if (db_ == nullptr) {
      own_ = std::make_unique<TPwdBase>();
      own_->SetFileName(target);
      db_ = own_.get();
    }
    locked_ = shell::LockDatabase(*db_, gui::kLockWaitSeconds, true);
  }
  ~FileLock() {
    if (locked_) db_->UnlockDatabase(false);
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  [[nodiscard]] bool Locked() const { return locked_; }

 private:
  std::unique_ptr<TPwdBase> own_;
  TPwdBase* db_ = nullptr;
  bool locked_ = false;
};

// The tree built again from a fresh scan with the restored database selected. The database
// objects are kept: other databases may be open.
void ShowRestored(TMainForm& mf, const std::string& target) {
  gui::TreeView& tree = *mf.Ui().Tree;
  RememberExpandedNodes(tree);
  // Told once the views are filled again: until then they may name items the refresh freed.
  ReloadFailures failures;
  RefreshDatabasesAndRestrictions(mf, true, false, &failures);
  static_cast<void>(FillDatabasesTree(tree, {.show_expired = true,
                                             .select_database = target,
                                             .reset_current = true,
                                             .select_guid = std::nullopt}));
  NotifyTreeSelection(tree);
  ReportReloadFailures(failures);
}

}  // namespace

std::string MakeSafeFileName(const std::string& name) {
  std::string safe = name;
  for (char& c : safe) {
    if (kUnsafeFileNameChars.find(c) != std::string_view::npos) c = '_';
  }
  return safe;
}

std::string FileDateText(const std::string& file_name) {
  struct stat st {};
  if (::stat(file_name.c_str(), &st) != 0) return {};
  return DateTimeToStr(DateTimeFromTimeT(st.st_mtime));
}

void BackupDatabase(TMainForm& mf) {
  TPwdBase* db = CurrentDatabase(mf);
  if (db == nullptr) return;
  const std::string name = db->Name();
  gui::FileDialog& dialog = *mf.Ui().BackupDialog;
  dialog.title = FormatText(LoadResString("Choose location for %s backup"), {name});
  dialog.file_name = MakeSafeFileName(name);
  dialog.initial_folder.clear();
  dialog.options.file_must_exist = false;
  if (!dialog.Execute(gui::FileDialogMode::kSave)) return;
  const std::string chosen = dialog.file_name;
  // A database is not copied while another program may be in the middle of saving it: an open
  // shared one and a closed one take the lock file (this program holds an open one that is not
  // shared against other writers).
  if (db->IsOpen()) {
    if (!LockDatabase(*db, gui::kLockWaitSeconds, false)) return;
    struct Unlock {
      TPwdBase& db;
      ~Unlock() { UnlockDatabase(db, false); }
    } unlock{*db};
    CopyDatabaseFile(db->FileName(), chosen, CopyTarget::kChosenFile);
  } else {
    const FileLock lock(db->FileName());
    if (!lock.Locked()) return;
    CopyDatabaseFile(db->FileName(), chosen, CopyTarget::kChosenFile);
  }
  MsgBox(FormatText(LoadResString("The database '%s' was successfully backed up as %s"),
                    {name, chosen}),
         MB_ICONINFORMATION);
}

void RestoreDatabase(TMainForm& mf) {
  const AutoRefreshHold hold;
  gui::FileDialog& dialog = *mf.Ui().BackupDialog;
  dialog.title = LoadResString("Choose file to restore from");
  dialog.file_name.clear();
  dialog.initial_folder = ExpandAppPath(BackupFolder());
  dialog.options.file_must_exist = true;
  if (!dialog.Execute(gui::FileDialogMode::kOpen)) return;
  const std::string backup = dialog.file_name;
  std::string target = NewFileIn(std::nullopt);
  const std::string name = BackupDatabaseName(backup);

  std::vector<TPwdBase*> same_name;
  for (const auto& db : DatabaseList()) {
    if (db->Name() == name) same_name.push_back(db.get());
  }
  bool over_existing = false;
  for (TPwdBase* db : same_name) {
    // Closing an earlier one may have rebuilt the list.
    if (!StillListed(db)) continue;
    switch (AskRestoreKind(mf, *db, name, backup)) {
      case RestoreChoice::kOverExisting:
        target = db->FileName();
        over_existing = true;
        CloseDatabaseAndRefresh(db);
        // Kept open (Cancel at the question about its changes): its next save would write
        // over the restored file, so nothing is copied.
        if (StillListed(db) && db->IsOpen()) return;
        break;
      case RestoreChoice::kAsNew:
        target = NewFileIn(FolderOf(db->FileName()));
        over_existing = false;
        break;
      case RestoreChoice::kCancel:
        target.clear();
        over_existing = false;
        break;
    }
  }
  if (target.empty()) return;

  if (!UsableFolder(FolderOf(target))) {
    target = OtherRestoreTarget(target);
    over_existing = false;
    if (target.empty()) {
      MsgBox(LoadResString("Cannot restore database. No valid locations are found."), MB_ICONERROR);
      return;
    }
  }
  if (over_existing && PathExists(target, Links::Follow)) {
    const FileLock lock(target);
    if (!lock.Locked()) return;
    CopyDatabaseFile(backup, target, CopyTarget::kChosenFile);
  } else {
    CopyDatabaseFile(backup, target, CopyTarget::kNewFile);
  }
  ShowRestored(mf, target);
  MsgBox(FormatText(LoadResString("%s was successfully restored from backup."), {name}),
         MB_ICONINFORMATION);
}

}  // namespace pelorin::shell
