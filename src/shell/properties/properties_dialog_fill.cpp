/*
 * Moves a database's properties into the dialog's controls and back out as a
 * DatabasePropertiesChoice. FillPropertiesDialog loads the values, using global settings where the
 * database has no backup count, folder or timeout of its own, and then applies the read-only
 * state. ReadPropertiesChoice collects the controls after OK. Both sides must agree on the option
 * bits and on the kKeptPassword placeholder.
 */
#include "shell/properties/properties_dialog_fill.h"

#include <algorithm>

#include "database/file/pwd_base.h"
#include "database/users/pwd_users.h"
#include "gui/controls/button.h"
#include "gui/controls/combo_box.h"
#include "gui/controls/edit.h"
#include "gui/controls/up_down.h"
#include "gui/services/editor_services.h"
#include "platform/program/app_paths.h"
#include "platform/settings/policies.h"
#include "platform/settings/settings_store.h"
#include "shell/databases/restrictions.h"
#include "shell/program/app_globals.h"

namespace pelorin::shell {

namespace {

// A group that tests false means nothing is read and the default is returned.
int32_t SettingInt(const char* key, int32_t default_value) {
  SettingsGroup group(false);
  return group ? AppSettings().ReadInteger(kDefaultIniSection, key, default_value) : default_value;
}

bool SettingBool(const char* key, bool default_value) {
  SettingsGroup group(false);
  return group ? AppSettings().ReadBool(kDefaultIniSection, key, default_value) : default_value;
}

// The global automatic closing time in seconds (0: no automatic closing).
int32_t GlobalAutoCloseSeconds() {
  if (!SettingBool("AutoClose", true)) return 0;
  // The value in seconds wins; without it the value in minutes is multiplied by 60. With neither
  // stored, 5 minutes give 300 seconds.
  const int32_t seconds = SettingInt("AutoCloseTimeSec", SettingInt("AutoCloseTime", 5) * 60);
  // The lower limit is applied in milliseconds: 1 second becomes 1000, is raised to 3000 and comes
  // back as 3, while 300 stays 300.
  return std::max(seconds * 1000, 3000) / 1000;
}

void SetReadOnlyView(const gui::DatabasePropertiesControls& c) {
  // This also serves as a signal: FillPropertiesDialog reads the button's enabled state afterwards
  // to decide on the location controls, so this function has to run before that.
  c.OkButton->SetEnabled(false);
  c.NameEdit->SetReadOnly(true);
  c.PasswordEdit->SetReadOnly(true);
  c.DescriptionEdit->SetReadOnly(true);
  c.LogServerEdit->SetReadOnly(true);
  c.LogServerEdit->SetColor(gui::kColorBtnFace);
  for (gui::Control* control : std::initializer_list<gui::Control*>{
           c.LocationList, c.ManageLocationsButton, c.RequireLogonBox, c.AutoLogonBox,
           c.LogChangesBox, c.ConcurrentWriteBox, c.LogUserActionsBox, c.SkipMobileLogBox,
           c.FirstUsersButton, c.RememberSortBox, c.GlobalBackupRadio, c.OwnBackupRadio,
           c.OverrideAutoCloseBox}) {
    control->SetEnabled(false);
  }
}

}  // namespace

PropertiesView FillPropertiesDialog(gui::DatabasePropertiesView& view, TPwdBase& db, int page) {
  const gui::DatabasePropertiesControls& c = view.Controls();
  PropertiesView result;
  view.SetDatabase(&db);
  c.NameEdit->SetText(db.Name());
  c.FileNameEdit->SetText(db.FileName());
  c.DescriptionEdit->SetText(db.Description());
  view.CryptAlgorithms() = db.CryptAlgorithms();
  // Handed back to the caller, since ApplyDatabaseProperties repeats the write-access check only
  // for a database that had a password before the dialog.
  result.had_password = db.GetPassword().size() != 0;
  // The box gets the placeholder instead of the password; without a password it is not filled
  // here.
  if (result.had_password) c.PasswordEdit->SetText(std::string(kKeptPassword));
  // The dialog edits this working copy. The database's own list changes only when UsersDiffer
  // finds a difference after OK.
  view.Users().Assign(db.Users());
  const bool several_users = view.Users().Count() > 1;
  c.RequireLogonBox->SetEnabled(several_users);
  // With fewer than two users the box is shown unchecked even if the database has the setting on,
  // and an unchecked box is read back as false.
  c.RequireLogonBox->SetChecked(several_users && db.RequireLogon());
  const bool windows_users = view.Users().HasUserOfKind(kUserKindAnyWindows);
  c.AutoLogonBox->SetEnabled(windows_users);
  c.AutoLogonBox->SetChecked(windows_users && db.AutoLogonWindowsUser());
  c.LogChangesBox->SetChecked(db.LogChanges());
  c.ConcurrentWriteBox->SetChecked(db.ConcurrentWrite());
  c.LogUserActionsBox->SetChecked(db.LogUserActions());
  c.LogServerEdit->SetText(db.LogServer());
  const uint32_t options = db.Options();
  c.SkipMobileLogBox->SetChecked((options & kOptionSkipMobileLogging) != 0);
  c.RememberSortBox->SetChecked((options & kOptionRememberSortOrder) != 0);
  c.MakeBackupsBox->SetChecked((options & kOptionBackupBeforeSave) != 0);
  c.OverrideAutoCloseBox->SetChecked((options & kOptionOwnAutoClose) != 0);
  c.CloseInactiveBox->SetChecked((options & kOptionCloseWhenInactive) != 0);
  const bool own_backup = (options & kOptionIndividualBackup) != 0;
  c.OwnBackupRadio->SetChecked(own_backup);
  c.GlobalBackupRadio->SetChecked(!own_backup);
  // A stored count of 0 means none was set, so the global count is shown, or 5 without one.
  c.CopiesSpin->SetPosition(db.BackupCopies() != 0 ? db.BackupCopies()
                                                   : SettingInt("BackupCnt", 5));
  std::string folder = db.BackupFolder();
  // An empty folder falls back to the policy's, and BackupFolder() is the default when the policy
  // gives none.
  if (folder.empty()) folder = GetPolicyString("AutoBackupFolder", BackupFolder());
  c.BackupFolderEdit->SetText(ExpandAppPath(folder));
  // Here too 0 stands for not set. The global time may itself be 0 when automatic closing is off.
  c.SecondsSpin->SetPosition(db.InactiveTimeout() != 0 ? db.InactiveTimeout()
                                                       : GlobalAutoCloseSeconds());
  view.UpdateActionLogControls();

  result.read_only = db.ReadOnly() || !db.HasRight("A", true);
  view.SetReadOnlyView(result.read_only);
  view.SetInitialPage(page);
  if (result.read_only) SetReadOnlyView(c);
  view.UpdateBackupControls();
  view.UpdateAutoCloseControls();
  // Managing locations needs all three: no administrator restriction, no policy against it, and an
  // enabled OK button, which a read-only view does not have.
  const bool may_manage = !CurrentRestrictions().AdminDisableOptions &&
                          !GetPolicyBool("DisableOptions", false) && c.OkButton->Enabled();
  c.ManageLocationsButton->SetEnabled(may_manage);
  c.ManageLocationsButton->SetVisible(may_manage);
  c.LocationList->SetEnabled(c.OkButton->Enabled());
  return result;
}

DatabasePropertiesChoice ReadPropertiesChoice(gui::DatabasePropertiesView& view) {
  const gui::DatabasePropertiesControls& c = view.Controls();
  DatabasePropertiesChoice choice;
  choice.name = c.NameEdit->Text();
  choice.file_name = c.FileNameEdit->Text();
  choice.move_answer = view.MoveAnswer();
  // An untouched box gives kKeptPassword here, which ApplySettings takes as no change.
  choice.password = SecureBuffer(c.PasswordEdit->Text());
  choice.crypt_algorithms = view.CryptAlgorithms();
  choice.require_logon = c.RequireLogonBox->Checked();
  choice.auto_logon = c.AutoLogonBox->Checked();
  choice.log_changes = c.LogChangesBox->Checked();
  choice.concurrent_write = c.ConcurrentWriteBox->Checked();
  choice.description = c.DescriptionEdit->Text();
  // Built from zero, and ApplySettings stores the result as a whole. A new option bit therefore
  // needs a control both here and in FillPropertiesDialog, or OK clears it. With only the mobile
  // logging box checked the result is 32.
  uint32_t options = 0;
  if (c.RememberSortBox->Checked()) options |= kOptionRememberSortOrder;
  if (c.OwnBackupRadio->Checked()) options |= kOptionIndividualBackup;
  if (c.MakeBackupsBox->Checked()) options |= kOptionBackupBeforeSave;
  if (c.OverrideAutoCloseBox->Checked()) options |= kOptionOwnAutoClose;
  if (c.CloseInactiveBox->Checked()) options |= kOptionCloseWhenInactive;
  if (c.SkipMobileLogBox->Checked()) options |= kOptionSkipMobileLogging;
  choice.options = options;
  choice.backup_copies = c.CopiesSpin->GetPosition();
  choice.backup_folder = c.BackupFolderEdit->Text();
  choice.inactive_seconds = c.SecondsSpin->GetPosition();
  choice.log_user_actions = c.LogUserActionsBox->Checked();
  choice.log_server = c.LogServerEdit->Text();
  // Borrowed, not copied: the choice must not be used after the view is gone.
  choice.users = &view.Users();
  return choice;
}

}  // namespace pelorin::shell
