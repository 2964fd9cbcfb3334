/*
 * Runs the permissions dialog, the change of the user's own password and the message that explains
 * why a database is read only. The two commands that write reload the database first if another
 * program changed it. They carry GUIDs across dialogs and reloads, since a reload may replace the
 * objects, and look up the item or user again before they change it. Permissions are edited on one
 * item and then copied to the other selected records. A new password is stored under a lock that
 * is taken only after the dialog has closed.
 */
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "crypto/exception.h"
#include "crypto/password_digest.h"
#include "database/file/pwd_base.h"
#include "database/items/pwd_folder.h"
#include "database/items/pwd_password.h"
#include "database/users/permissions.h"
#include "database/users/pwd_users.h"
#include "gui/application/wait_cursor.h"
#include "gui/controls/edit.h"
#include "gui/controls/list_view.h"
#include "gui/controls/tree_view.h"
#include "gui/dialogs/message_box.h"
#include "gui/forms/form.h"
#include "gui/languages/resource_strings.h"
#include "gui/services/auto_refresh.h"
#include "gui/services/editor_services.h"
#include "gui/services/service_registry.h"
#include "platform/memory/secure_buffer.h"
#include "shell/commands/database_folder/command_support.h"
#include "shell/commands/window_commands/window_commands.h"
#include "shell/databases/databases_tree.h"
#include "shell/databases/logon.h"
#include "shell/databases/tree_workspace.h"
#include "shell/mainwindow/main_form.h"
#include "shell/opening/change_password_dialog.h"

namespace pelorin::shell {

namespace {

constexpr char kFolderGone[] = "Folder was deleted by other user.";
constexpr char kRecordGone[] = "Record was deleted by other user.";
constexpr char kUserGone[] = "User account was deleted by other user.";

// The database is itself an item, so its own GUID is answered here before the search among its
// contents.
TPwdItem* FindItem(TPwdBase& db, const TGuid& guid) {
  return db.Guid() == guid ? &db : db.FindByGuid(guid, true);
}

// Unlocks the database once when the scope ends, if it was asked to.
class UnlockOnce {
 public:
  // Starts unarmed, so leaving the scope before Arm is called unlocks nothing. The workspace and
  // the database must outlive the object.
  UnlockOnce(TreeWorkspace& workspace, TPwdBase& db) : workspace_(workspace), db_(db) {}
  ~UnlockOnce() {
    if (armed_) workspace_.UnlockDatabase(db_);
  }
  // A copy made after arming would unlock a second time.
  UnlockOnce(const UnlockOnce&) = delete;
  UnlockOnce& operator=(const UnlockOnce&) = delete;
  void Arm() { armed_ = true; }

 private:
  TreeWorkspace& workspace_;
  TPwdBase& db_;
  bool armed_ = false;
};

// What the permissions dialog is run for.
struct PermissionsTarget {
  // Not owned, and valid only until the database is read again.
  TPwdItem* item = nullptr;
  std::string title;
  std::vector<TGuid> others;  // the other selected records
};

std::optional<PermissionsTarget> TreeTarget(TMainForm& mf, TPwdBase& db, TreeWorkspace& workspace) {
  const intptr_t data = GetSelectedTreeItem(*mf.Ui().Tree, false);
  // A node's data is either a marker or an item's address, so markers must be ruled out before the
  // cast below.
  if (data == 0 || IsMarker(data)) return std::nullopt;
  auto* folder = dynamic_cast<TPwdFolder*>(reinterpret_cast<TPwdItem*>(data));
  // The database's own node is a folder too, but it is no target here.
  if (folder == nullptr || folder == &db) return std::nullopt;
  // Read before the reload, which may free the folder; afterwards the folder is found again by
  // this GUID.
  const TGuid guid = folder->Guid();
  workspace.ReloadIfChangedByOthers(db);
  folder = dynamic_cast<TPwdFolder*>(db.FindByGuid(guid, true));
  if (folder == nullptr) {
    MsgBox(LoadResString(kFolderGone), MB_ICONHAND);
    return std::nullopt;
  }
  return PermissionsTarget{folder, folder->Name(), {}};
}

std::optional<PermissionsTarget> ListTarget(TMainForm& mf, TPwdBase& db, TreeWorkspace& workspace) {
  // Reloaded before the rows are turned into records, so the pointers in the target belong to the
  // current objects.
  workspace.ReloadIfChangedByOthers(db);
  const std::vector<int> rows = mf.Ui().RecordList->SelectedRows();
  const std::vector<TPwdPassword*> records = RecordsAtRows(db, rows);
  if (records.empty()) return std::nullopt;
  PermissionsTarget target;
  target.item = records.front();
  target.title = mf.Ui().RecordList->CellText(rows.front(), 0);
  // Three selected rows, the first showing "Mail", give the title "Mail, ... (3)".
  if (rows.size() > 1) {
    target.title = FormatText("%s, ... (%d)", {target.title, std::to_string(rows.size())});
  }
  // Starts at 1, because the first record is the one the dialog edits.
  for (size_t i = 1; i < records.size(); ++i) target.others.push_back(records[i]->Guid());
  return target;
}

// The edited item's inheritance, and its own entries when it has them, for another record.
void TakeOverPermissions(const TPwdItem& from, TPwdItem& to) {
  to.SetInheritPermissions(from.InheritsPermissions());
  // While the source inherits, the other record's own entries stay as they were; only its
  // inheritance setting changes.
  if (!from.InheritsPermissions() && from.Permissions() != nullptr && to.Permissions() != nullptr) {
    to.Permissions()->Assign(*from.Permissions());
  }
}

// The session's user, looked up again after a reload by another program.
TPwdBaseUser& SessionUser(TreeWorkspace& workspace, TPwdBase& db, const TGuid& guid) {
  // After a reload the session may stand for another user or none, so its GUID must still be the
  // expected one. The account is then looked up in either case, and a missing one throws. The
  // returned reference holds until the next reload.
  if (workspace.ReloadIfChangedByOthers(db)) {
    TGuid now{};
    db.GetUserGuid(now);
    if (now != guid) throw Exception(LoadResString(kUserGone));
  }
  TPwdBaseUser* user = db.Users().FindByGuid(guid);
  if (user == nullptr) throw Exception(LoadResString(kUserGone));
  return *user;
}

}  // namespace

void PermissionsCommand(TMainForm& mf, TreeWorkspace& workspace) {
  TPwdBase* db = CurrentDatabase(mf);
  gui::EditorServices* editors = gui::Services().editors;
  if (db == nullptr || !db->IsOpen() || editors == nullptr) return;
  AutoRefreshHold hold;
  // Without right "A" the dialog is opened read-only, and nothing is copied or saved after it.
  const bool admin = CurrentUserHasRight("A", db);
  // The tree is the source only while it has the focus; with the focus anywhere else, the list's
  // selection counts.
  const bool from_list = !mf.Ui().Tree->Focused();
  const std::optional<PermissionsTarget> target =
      from_list ? ListTarget(mf, *db, workspace) : TreeTarget(mf, *db, workspace);
  if (!target) return;
  // Taken before the dialog, because the item's pointer is not relied on afterwards.
  const TGuid guid = target->item->Guid();
  // Declared ahead of the save, so its destructor unlocks only after the save has run, also when
  // something throws.
  UnlockOnce unlock(workspace, *db);
  if (!editors->EditPermissions(*target->item, target->title, !admin)) return;
  // The dialog leaves the database locked after its OK: unlocked at the end on every path.
  unlock.Arm();
  if (!admin) return;
  TPwdItem* item = FindItem(*db, guid);
  if (item == nullptr) {
    MsgBox(LoadResString(from_list ? kRecordGone : kFolderGone), MB_ICONHAND);
    return;
  }
  // Selected records that no longer exist are passed over without a message.
  for (const TGuid& other : target->others) {
    if (TPwdItem* record = db->FindByGuid(other, true)) TakeOverPermissions(*item, *record);
  }
  workspace.SaveIfModified(*db);
  mf.Ui().RecordList->Invalidate();
}

void ChangePasswordCommand(TMainForm& mf, TreeWorkspace& workspace) {
  TPwdBase* db = CurrentDatabase(mf);
  if (db == nullptr || !db->IsOpen()) return;
  TGuid guid{};
  db->GetUserGuid(guid);
  std::unique_ptr<TChangePasswordDialog> dialog;
  {
    // The wait cursor covers only the preparation and ends before the dialog is shown.
    BusyScope busy;
    TPwdBaseUser& user = SessionUser(workspace, *db, guid);
    dialog = NewChangePasswordDialog(mf.Ui().Form);
    dialog->ExpectedDigest = user.GetPassword();
    // The session's user name is preferred; the account's own name fills in when that is empty.
    dialog->UserNameEdit->SetText(db->UserName().empty() ? user.Name() : db->UserName());
  }
  if (dialog->Form->ShowModal() != gui::kModalOk) return;
  AutoRefreshHold hold;
  {
    // The lock is not held while the user types, and this scope ends before the closing message,
    // so neither wait keeps other programs out.
    DatabaseLockScope lock(workspace, *db);
    if (!lock.Locked()) return;
    // Looked up again under the lock: the reference from the first block may be stale if another
    // program saved while the dialog was open.
    TPwdBaseUser& user = SessionUser(workspace, *db, guid);
    // The text and digest strings live only for this call (freed blocks are wiped).
    const SecureBuffer digest(Sha1Digest(dialog->NewPasswordEdit->Text()));
    const SecureBuffer stored = user.GetPassword();
    // Entering the current password again does not set the modified flag here, though the digest
    // is still assigned below.
    if (!ConstantTimeEquals(digest.view(), stored.view())) db->SetModified(true);
    user.SetPassword(digest.view());
    workspace.SaveIfModified(*db);
  }
  MsgBox(LoadResString("Password was changed."), MB_ICONINFORMATION);
}

void ReadOnlyReasonCommand(TMainForm& mf) {
  TPwdBase* db = CurrentDatabase(mf);
  // A database that can be written has nothing to explain, so the command ends silently.
  if (db == nullptr || !db->IsOpen() || !db->ReadOnly()) return;
  std::string reason;
  switch (db->ReadOnlyReason()) {
    case kReadOnlyFileHeld:
      reason = FormatText(LoadResString("Database file '%s' can not be opened in write mode.\r\n"
                                        "Check file permissions and 'Read only' file attribute."),
                          {db->FileName()});
      break;
    case kReadOnlyNoRights:
      reason = FormatText(LoadResString("Currently logged on user '%s' does not have permissions "
                                        "to modify anything in this database."),
                          {db->UserName()});
      break;
    default:
      reason = LoadResString("The reason is unknown.");
      break;
  }
  MsgBox(FormatText(LoadResString("Database '%s' is marked as Read Only due to the following "
                                  "reason:"),
                    {db->Name()}) +
             "\r\n\r\n" + reason,
         MB_ICONINFORMATION);
}

}  // namespace pelorin::shell
