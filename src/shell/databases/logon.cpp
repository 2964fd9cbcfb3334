#include "shell/databases/logon.h"

#include <string>
#include <string_view>
#include <vector>

#include "database/file/log_client_link.h"
#include "database/file/pwd_base.h"
#include "database/users/pwd_users.h"
#include "gui/application/wait_cursor.h"
#include "gui/controls/combo_box.h"
#include "gui/controls/edit.h"
#include "gui/dialogs/message_box.h"
#include "gui/forms/form.h"
#include "gui/languages/resource_strings.h"
#include "platform/accounts/accounts.h"
#include "platform/accounts/password_check.h"
#include "platform/accounts/sid.h"
#include "platform/memory/secure_buffer.h"
#include "platform/settings/settings_store.h"
#include "platform/text_time/clock.h"
#include "shell/databases/databases_tree.h"
#include "shell/mainwindow/applet.h"
#include "shell/mainwindow/main_form.h"
#include "shell/opening/account_groups.h"
#include "shell/opening/logon_dialog.h"
#include "shell/opening/password_dialog_layout.h"

namespace pelorin::shell {

namespace {

constexpr int kLogonAttempts = 3;
// What a wrong password or an unknown user costs, against guessing.
constexpr uint32_t kRefusalDelayMs = 1000;
constexpr const char* kPasswordIncorrect = "The password is incorrect.";
constexpr const char* kUnableToVerify = "Unable to verify user or group: %s";
constexpr const char* kRecentLogins = "RecentLogins";
constexpr const char* kRememberLastDbUser = "RememberLastDbUser";

gui::Form* ApplicationWindow() { return Applet() != nullptr ? Applet()->AppWindow() : nullptr; }

std::string UnableToVerifyText(std::string_view name) {
  return FormatText(LoadResString(kUnableToVerify), {name});
}

void ShowPasswordIncorrect() { MsgBox(LoadResString(kPasswordIncorrect), MB_OK | MB_ICONERROR); }

// The answer to a wrong password or a name that is nobody's, after the delay.
void RefuseAfterDelay() {
  Sleep(kRefusalDelayMs);
  ShowPasswordIncorrect();
}

void ShowUnableToVerify(std::string_view name, const std::string& system_message) {
  MsgBox(UnableToVerifyText(name) + "\r\r" + system_message, MB_OK | MB_ICONERROR);
}

// The SID of the user account `name`. A group, or a name that is no account, is answered like a
// wrong password (without the delay: the name was refused before any password was tried).
[[nodiscard]] bool CheckAccountKind(const std::string& name, std::string& sid) {
  const AccountLookup lookup = LookupAccountKind(name);
  switch (lookup.kind) {
    case AccountKind::kUser:
      sid = lookup.sid;
      return true;
    case AccountKind::kGroup:
    case AccountKind::kOther:
      ShowPasswordIncorrect();
      return false;
    case AccountKind::kFailed:
      break;
  }
  ShowUnableToVerify(name, lookup.status.message);
  return false;
}

bool RememberLastUser() {
  SettingsGroup group(false);
  return !group || AppSettings().ReadBool("", kRememberLastDbUser, true);
}

std::string RecentLogin(const TPwdBase& db) {
  SettingsGroup group(false);
  return group ? AppSettings().ReadString(kRecentLogins, db.FileName(), "") : std::string();
}

// Who an accepted attempt logs on.
struct LogonChoice {
  std::string name;  // as used: an account's name completed with its domain
  std::string sid;  // the binary SID of the account whose password passed; empty for database users
  TPwdBaseUser* user = nullptr;
  std::vector<TGuid> groups;
};

// The names the box offers: the users after the first, without groups.
void FillUserNames(gui::ComboBox& box, const TPwdBaseUsersList& users) {
  for (int32_t i = 1; i < users.Count(); ++i) {
    const TPwdBaseUser* user = users.GetItem(i);
    if (user->Kind() == kUserKindWindowsGroup || user->IsDatabaseGroup()) continue;
    box.Add(user->Name());
  }
}

void SelectRememberedName(gui::ComboBox& box, const std::string& last) {
  box.SetCurrentIndex(box.IndexOf(last));
  box.SetText(last);
  if (box.CurrentIndex() < 0 && (!box.Editable() || box.Text().empty()) && box.Count() > 0) {
    box.SetCurrentIndex(0);
  }
}

// An operating-system account typed or picked by name: completed with the logon domain, checked
// to be a user, and mapped to its entry by SID or to the group entries of its groups.
[[nodiscard]] bool ResolveAccount(TLogonDialog& d, TPwdBase& db, LogonChoice& choice) {
  if (choice.name.find('\\') == std::string::npos) {
    const WorkstationUser workstation = GetWorkstationUser();
    if (workstation.user_name.empty()) {
      ShowUnableToVerify(choice.name, workstation.status.message);
      d.UserNameBox->SetFocus();
      return false;
    }
    choice.name = workstation.logon_domain + "\\" + choice.name;
    d.UserNameBox->SetText(choice.name);
  }
  if (!CheckAccountKind(choice.name, choice.sid)) return false;
  choice.user = FindAccountEntryBySid(db.Users(), kUserKindWindowsUser, choice.sid);
  choice.user = MatchAccountGroups(choice.name, db, choice.groups, choice.user);
  return true;
}

// One attempt with the texts of the dialog; true when it is accepted. Every refusal has shown
// its message.
[[nodiscard]] bool CheckAttempt(TLogonDialog& d, TPwdBase& db, std::string_view password,
                                LogonChoice& choice) {
  choice.name = d.UserNameBox->Text();
  choice.user = FindLogonUserByName(db.Users(), choice.name);
  if (choice.user == nullptr && !ResolveAccount(d, db, choice)) return false;
  if (choice.user == nullptr) {
    RefuseAfterDelay();
    return false;
  }
  if (choice.user->Kind() == kUserKindDatabaseUser) {
    if (choice.user->PasswordMatches(password)) return true;
    RefuseAfterDelay();
    return false;
  }
  const AccountStatus status = CheckWindowsPassword(choice.name, password);
  if (!status.ok()) {
    if (status.code == kErrorLogonFailure) {
      RefuseAfterDelay();
    } else {
      ShowUnableToVerify(choice.name, status.message);
    }
    return false;
  }
  if (choice.sid.empty()) {
    // The entry was found by its name: it stands for the account that passed only when its SID
    // is that account's. Otherwise (an account re-made under the same name) the account may
    // still be a user by its SID or through its groups.
    if (!CheckAccountKind(choice.name, choice.sid)) return false;
    if (!EqualSid(choice.user->Sid(), choice.sid)) {
      choice.user = FindAccountEntryBySid(db.Users(), kUserKindWindowsUser, choice.sid);
      choice.user = MatchAccountGroups(choice.name, db, choice.groups, choice.user);
      if (choice.user == nullptr) {
        RefuseAfterDelay();
        return false;
      }
      return true;
    }
  }
  if (choice.groups.empty()) (void)MatchAccountGroups(choice.name, db, choice.groups, choice.user);
  return true;
}

// The engine's logon of an accepted choice, and the name remembered.
[[nodiscard]] bool CompleteLogin(TPwdBase& db, const TLogonDialog& d, const LogonChoice& choice,
                                 std::string_view password, bool remember) {
  try {
    db.Login(choice.user->Guid());
    db.SetLoginName(choice.sid);
    if (!choice.groups.empty()) {
      db.SetSessionGroups(choice.groups, choice.user->Kind() == kUserKindWindowsUser);
      db.SetUserName(d.UserNameBox->Text());
    }
    db.SetLoginPassword(password);
    if (remember) {
      SettingsGroup group(true);
      if (group) AppSettings().WriteString(kRecentLogins, db.FileName(), choice.name);
    }
    return true;
  } catch (...) {
    ShowError("");
    return false;
  }
}

}  // namespace

bool LoginDialog(TPwdBase& db, bool log_action) {
  if (db.Users().Count() == 1) return true;
  std::unique_ptr<TLogonDialog> d = ShowLogonDialog(ApplicationWindow());
  bool result = false;
  try {
    // A name that is not listed can be typed only where groups of the system are users: their
    // members are not listed.
    if (db.Users().HasUserOfKind(kUserKindWindowsGroup)) d->UserNameBox->SetEditable(true);
    FillUserNames(*d->UserNameBox, db.Users());
    const bool remember = RememberLastUser();
    if (remember) SelectRememberedName(*d->UserNameBox, RecentLogin(db));
    for (int attempt = 0; attempt < kLogonAttempts; ++attempt) {
      if (d->UserNameBox->Text().empty()) {
        d->Form->SetActiveControl(d->UserNameBox);
      } else {
        d->Form->SetActiveControl(d->PasswordEdit);
        d->PasswordEdit->SelectAll();
      }
      if (d->Form->ShowModal() != gui::kModalOk) return false;
      BusyScope busy;
      const SecureBuffer password(d->PasswordEdit->Text());
      ClearPasswordBox(d->PasswordEdit);
      LogonChoice choice;
      if (!CheckAttempt(*d, db, password.view(), choice)) continue;
      result = !log_action || LogUserAction(db, kLogActionUserLoggedOn, nullptr, -1,
                                            &choice.user->Guid(), &choice.sid);
      if (result) result = CompleteLogin(db, *d, choice, password.view(), remember);
      break;
    }
  } catch (...) {
    result = false;
    ShowError(UnableToVerifyText(""));
  }
  return result;
}

bool AutoLogin(TPwdBase& db) {
  if (!db.Users().HasUserOfKind(kUserKindAnyWindows)) return false;
  bool result = false;
  try {
    BusyScope busy;
    const WorkstationUser workstation = GetWorkstationUser();
    if (workstation.user_name.empty()) throw AccountError(workstation.status);
    const std::string account = workstation.logon_domain + "\\" + workstation.user_name;
    const AccountLookup lookup = LookupAccountKind(account);
    if (lookup.kind != AccountKind::kUser) {
      throw AccountError(lookup.status.ok() ? AccountStatus::Failure(kErrorNoneMapped)
                                            : lookup.status);
    }
    std::vector<TGuid> groups;
    TPwdBaseUser* direct = FindAccountEntryBySid(db.Users(), kUserKindWindowsUser, lookup.sid);
    TPwdBaseUser* user = MatchAccountGroups(account, db, groups, direct);
    result = user != nullptr &&
             LogUserAction(db, kLogActionUserLoggedOn, nullptr, -1, &user->Guid(), &lookup.sid);
    if (result) {
      db.Login(user->Guid());
      db.SetLoginName(lookup.sid);
      if (!groups.empty()) {
        db.SetSessionGroups(groups, user->Kind() == kUserKindWindowsUser);
        db.SetUserName(account);
      }
    }
  } catch (...) {
    result = false;
    ShowError(UnableToVerifyText(""));
  }
  return result;
}

bool CurrentUserHasRight(std::string_view rights, TPwdBase* db) {
  if (db == nullptr && MainForm() != nullptr) db = GetSelectedDatabase(MainForm()->Ui().Tree);
  return db != nullptr && db->HasRight(rights, true);
}

}  // namespace pelorin::shell
