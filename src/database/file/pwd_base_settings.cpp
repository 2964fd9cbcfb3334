// The settings of a database with their rights checks, and the session of the logged-on user.
#include "crypto/exception.h"
#include "database/attachments/attachment_archive.h"
#include "database/attachments/icon_list.h"
#include "database/changes/change_log.h"
#include "database/changes/undo_list.h"
#include "database/file/log_client_link.h"
#include "database/file/pwd_base.h"
#include "database/streams/protected_string.h"
#include "database/users/pwd_users.h"

namespace pelorin {

void TPwdBase::SetDescription(const std::string& value) {
  CheckRight("A");
  description_ = value;
}

void TPwdBase::SetCryptAlgorithms(const std::string& value) {
  CheckRight("A");
  // Setting the same ciphers again stops here, since going on would mark every attachment for
  // encryption although nothing changed.
  if (value == cryptAlgorithms_) return;
  cryptAlgorithms_ = value;
  // Every attachment is encrypted again with the new ciphers at the next save.
  Archive().MarkAllChanged();
}

// Open records the ciphers in filesCryptAlgorithms_, and a later SetCryptAlgorithms leaves that
// copy alone, so this can differ from cryptAlgorithms_. Only an empty copy is filled from the
// current value, and it is then kept.
std::string TPwdBase::GetFilesCryptAlgorithms() {
  if (filesCryptAlgorithms_.empty()) filesCryptAlgorithms_ = cryptAlgorithms_;
  return filesCryptAlgorithms_;
}

SecureBuffer TPwdBase::GetFilesPassword() {
  // The copy is taken in its protected form; the plain password exists only in the returned
  // buffer.
  if (filesPassword_.empty()) filesPassword_ = password_;
  return UnprotectString(filesPassword_);
}

void TPwdBase::SetAutoLogonWindowsUser(bool value) {
  CheckRight("A");
  autoLogonWindowsUser_ = value;
}

void TPwdBase::SetRequireLogon(bool value) {
  CheckRight("A");
  requireLogon_ = value;
}

void TPwdBase::SetConcurrentWrite(bool value) {
  CheckRight("A");
  // LoadFromFile resets this flag and takes it from the file again, so a value set here outlasts a
  // reload only once it has been saved.
  concurrentWrite_ = value;
}

void TPwdBase::SetLogUserActions(bool value) {
  CheckRight("A");
  if (value == logUserActions_) return;
  logUserActions_ = value;
  SetModified(true);
}

void TPwdBase::SetLogServer(const std::string& value) {
  CheckRight("A");
  if (value == logServer_) return;
  logServer_ = value;
  SetModified(true);
}

SecureBuffer TPwdBase::GetLogServerPassword() const { return UnprotectString(logServerPassword_); }

void TPwdBase::SetLogServerPassword(std::string_view value) {
  CheckRight("A");
  logServerPassword_ = ProtectString(value);
}

void TPwdBase::SetLogServerCertificate(const std::string& value) {
  CheckRight("A");
  logServerCertificate_ = value;
}

void TPwdBase::SetBackupFolder(const std::string& value) {
  CheckRight("A");
  if (value == backupFolder_) return;
  backupFolder_ = value;
  modified_ = true;
}

void TPwdBase::SetBackupCopies(int32_t value) {
  CheckRight("A");
  if (value == backupCopies_) return;
  backupCopies_ = value;
  modified_ = true;
}

void TPwdBase::SetInactiveTimeout(int32_t value) {
  CheckRight("A");
  if (value == inactiveTimeout_) return;
  inactiveTimeout_ = value;
  modified_ = true;
}

SecureBuffer TPwdBase::GetLoginPassword() const { return UnprotectString(loginPassword_); }

void TPwdBase::SetLoginPassword(std::string_view value) { loginPassword_ = ProtectString(value); }

// ---------------------------------------------------------------------------------------------
// Session: the user or group logged on, its effective rights, and its GUID followed by those
// of its groups.

void TPwdBase::Login(const TGuid& userGuid) {
  // Undo steps belong to the user who made them, so they go when another user logs on. Reload sets
  // reloading_, which keeps them while the same session is set up again.
  if (!reloading_ && userGuid != SessionGuids().at(0)) ClearUndoList();
  const TPwdBaseUser* user = users_.FindByGuid(userGuid);
  // An unknown user closes the whole database and raises nothing, so a caller cannot take a normal
  // return as a successful logon.
  if (user == nullptr) {
    Close();
    return;
  }
  // The user at index 0 may log on even when disabled. The check comes before the session fields
  // are assigned, so a refused logon leaves the previous name, rights and GUIDs in place.
  const bool first = users_.IndexOf(user) == 0;
  if (!first && !user->Enabled()) {
    throw Exception(UserDisabledMessage(user->Name()));
  }
  userName_ = user->Name();
  sessionRights_ = user->GetRights();
  // The user's own GUID must stay first, because the test at the top of Login compares against
  // element 0; the groups follow it.
  sessionGuids_ = {userGuid};
  if (const TPwdBaseUsersList* groups = user->Membership()) {
    for (const TPwdBaseUser* group : groups->Items()) sessionGuids_.push_back(group->Guid());
  }
  isFirstUser_ = first;
}

void TPwdBase::Logout() {
  if (!reloading_) ClearUndoList();
  userName_.clear();
  sessionRights_.clear();
  sessionGuids_.clear();  // [null]
  loginName_.clear();
  loginPassword_.clear();
  // With nobody logged on, the session counts as that of the first user.
  isFirstUser_ = true;
}

void TPwdBase::CreateDefaultUser() {
  usersPending_ = false;
  {
    // The inner block ends this scope before users_.EndUpdate() runs below.
    TPwdUpdateScope update(this);
    users_.Clear();
    TPwdBaseUser* user = users_.AddNew();
    user->SetGuid(TGuid{});
    user->SetRights("");
    user->SetName("Default");
    user->SetDescription("Default user rights");
  }
  users_.EndUpdate();  // the root's permissions mirror the default user
}

}  // namespace pelorin
