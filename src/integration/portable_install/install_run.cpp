#include "integration/portable_install/install_run.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <optional>

#include "crypto/exception.h"
#include "crypto/password_digest.h"
#include "database/file/pwd_base.h"
#include "database/users/pwd_users.h"
#include "gui/dialogs/message_box.h"
#include "gui/languages/resource_strings.h"
#include "gui/services/integration_services.h"
#include "gui/services/service_registry.h"
#include "gui/services/shell_services.h"
#include "integration/portable_install/install_copy.h"
#include "integration/portable_install/portable_settings_file.h"
#include "platform/files/path_exists.h"
#include "platform/settings/database_locations.h"
#include "platform/system/system_error.h"

namespace pelorin {

namespace {

std::string NamePart(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

gui::ShellServices& Shell() {
  if (gui::Services().shell == nullptr) gui::RaiseServiceMissing("ShellServices");
  return *gui::Services().shell;
}

gui::IntegrationServices& Integration() {
  if (gui::Services().integration == nullptr) gui::RaiseServiceMissing("IntegrationServices");
  return *gui::Services().integration;
}

// The drive must be there: the target folder is made below it, never the drive's own folder.
void MakeTargetFolder(const InstallRequest& request, const std::string& target) {
  struct stat st;
  if (request.options.drive.empty() || ::stat(request.options.drive.c_str(), &st) != 0 ||
      !S_ISDIR(st.st_mode)) {
    const int error = request.options.drive.empty() ? ENOENT : errno;
    throw Exception(FormatText(LoadResString("Cannot create folder: %s"), {target}) + "\r" +
                    SystemErrorText(error != 0 ? error : ENOTDIR));
  }
  ForceFolder(target);
}

// The GUID of the database in a file, read without its password; nullopt when the file cannot
// be read as a database.
std::optional<TGuid> ReadDatabaseGuid(const std::string& path) {
  TPwdBase other{TPwdBase::ForFile{}};
  other.SetFileName(path);
  try {
    other.LoadFromFile();
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (other.LoadFailed()) return std::nullopt;
  return other.Guid();
}

// Whether the device's file holds this very database: the same GUID. Another database that only
// shares the file and display name is not, nor is a file that is no database.
bool HoldsSameDatabase(const std::string& path, const TPwdBase& db) {
  const std::optional<TGuid> guid = ReadDatabaseGuid(path);
  return guid.has_value() && !guid->IsNull() && *guid == db.Guid();
}

// The name of a file in `target` that holds this very database (the same GUID), the local file
// name first; empty when there is none.
std::string DeviceCopyName(const std::string& target, const std::string& local_name,
                           const TPwdBase& db) {
  if (db.Guid().IsNull()) return {};
  if (HoldsSameDatabase(target + local_name, db)) return local_name;
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(target, error)) {
    std::error_code kind_error;
    if (entry.is_regular_file(kind_error)) names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    if (name != local_name && HoldsSameDatabase(target + name, db)) return name;
  }
  return {};
}

std::string FreeFileName(const std::string& target) {
  std::string name_template = ConfiguredDbFileNameTemplate();
  if (name_template.empty()) name_template = kDefaultDbFileNameTemplate;
  std::string folder = target;
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  const std::vector<TPwdBase*> listed = Shell().DatabaseList();
  return NamePart(NewDatabaseFileName(folder, name_template, [&](const std::string& path) {
    for (const TPwdBase* db : listed) {
      if (db != nullptr && db->FileName() == path) return true;
    }
    return false;
  }));
}

// Brings the local database up to date with the copy on the device; false when it could not
// be opened or synchronised.
bool Synchronize(TPwdBase& db, const std::string& device_copy, bool silent) {
  if (!db.IsOpen()) {
    const std::string prompt =
        FormatText(LoadResString("Database '%s' will be synchronized with database stored on "
                                 "removable device."),
                   {db.Name()}) +
        "\r\n";
    if (!Shell().OpenDatabase(db, {}, false, prompt) || !db.IsOpen()) return false;
  }
  TPwdBase remote{TPwdBase::ForFile{}};
  remote.SetFileName(device_copy);
  if (!Integration().SynchronizeDatabases(db, remote, SyncDirection::kLocalOnly,
                                          silent ? SyncReport::kSilent : SyncReport::kShow)) {
    return false;
  }
  if (db.Modified()) Shell().SaveDatabase(db, true);
  return true;
}

// Logs the copy on as one of its administrators, so that its users may be changed.
void LogOnAsAdministrator(TPwdBase& copy) {
  for (TPwdBaseUser* user : copy.Users().Items()) {
    if (!user->HasRights("A")) continue;
    try {
      copy.Login(user->Guid());
    } catch (const Exception&) {
      continue;  // a disabled administrator cannot log on
    }
    if (copy.HasRight("A", true)) return;
  }
}

// The offline user of `db` in its device copy at `path`: a database user with the properties of
// the logged-on account user and the digest of the login password.
void MakeOfflineUser(TPwdBase& db, const TPwdBaseUser& account, const std::string& path,
                     const std::string& offline_name) {
  if (db.GetLoginPassword().empty()) {
    std::optional<SecureBuffer> password =
        Shell().AskNewUserPassword(LoadResString("Set password for offline user"), offline_name);
    if (!password.has_value()) return;
    db.SetLoginPassword(password->view());
  }
  const SecureBuffer login_password = db.GetLoginPassword();
  if (login_password.empty()) return;
  TPwdBase copy{TPwdBase::ForFile{}};
  copy.SetFileName(path);
  copy.Open(db.GetPassword().view());
  try {
    LogOnAsAdministrator(copy);
    TPwdBaseUser* offline = copy.Users().FindByName(offline_name);
    if (offline == nullptr) offline = copy.Users().AddNew();
    offline->Assign(account);
    offline->SetKind(kUserKindDatabaseUser);
    offline->SetName(offline_name);
    offline->SetSid("");
    const SecureBuffer digest(Sha1Digest(login_password.view()));
    offline->SetPassword(digest.view());
    copy.Users().EndUpdate();
    copy.Save();
  } catch (...) {
    copy.Close();
    throw;
  }
  copy.Close();
}

void OfferOfflineAccess(TPwdBase& db, const std::string& path) {
  TGuid guid{};
  db.GetUserGuid(guid);
  const TPwdBaseUser* account =
      db.IsOpen() && guid != TGuid{} ? db.Users().FindByGuid(guid) : nullptr;
  if (account == nullptr ||
      (account->Kind() != kUserKindWindowsUser && account->Kind() != kUserKindWindowsGroup)) {
    (void)MsgBox(FormatText(LoadResString("There is no NT authenticated user logged on for "
                                          "database '%s'.\rOffline access for this database "
                                          "will not be available."),
                            {db.Name()}),
                 MB_ICONWARNING);
    return;
  }
  const std::string logged_on = db.UserName().empty() ? account->Name() : db.UserName();
  MakeOfflineUser(db, *account, path, OfflineUserName(logged_on));
}

// One chosen database. A device copy is overwritten only when it is this very database (after
// the synchronisation, or when the user agrees); the device's copy of it under another file name
// is the one brought up to date.
void InstallDatabase(InstallRequest& request, TPwdBase& db, const std::string& target) {
  const InstallOptions& options = request.options;
  std::string name = NamePart(db.FileName());
  const std::string copy = DeviceCopyName(target, name, db);
  if (!copy.empty()) name = copy;
  if (PathExists(target + name, Links::Follow)) {
    if (copy.empty()) {
      // Never overwritten: the database goes under a free name beside it.
      const std::string taken = name;
      name = FreeFileName(target);
      request.notes.push_back(FormatText(LoadResString("The device holds another database in "
                                                       "'%s': database '%s' was installed as "
                                                       "'%s'."),
                                         {taken, db.Name(), name}));
    } else {
      bool synchronized = false;
      if (options.sync) {
        synchronized = Synchronize(db, target + name, request.quick);
        if (!synchronized) {
          request.quick = false;
          (void)MsgBox(LoadResString("Synchronization canceled."), MB_ICONWARNING);
        }
      }
      if (!synchronized && !request.quick &&
          MsgBox(FormatText(LoadResString("Database '%s' already exists in destination folder "
                                          "'%s'.\r\rDo you want to overwrite it?"),
                            {db.Name(), target}),
                 MB_YESNO | MB_ICONQUESTION) != IDYES) {
        return;
      }
    }
  }
  CopyInstallFile(db.FileName(), target, name);
  const bool offline = options.offline_access && (request.quick || request.offline_box_visible);
  if (offline) OfferOfflineAccess(db, target + name);
  if (options.set_read_only) SetReadOnlyAttribute(target + name);
}

}  // namespace

std::string OfflineUserName(const std::string& user_name) {
  return user_name + " (" + LoadResString("offline") + ")";
}

std::vector<std::string> RunInstall(InstallRequest& request) {
  const std::string target = InstallTargetFolder(request.options);
  MakeTargetFolder(request, target);
  CopyInstallFiles(PlanInstallFiles(request.options, request.program), target);
  std::vector<std::string> names;
  for (TPwdBase* db : request.databases) {
    names.push_back(db->Name());
    InstallDatabase(request, *db, target);
  }
  PortableSettings settings;
  settings.db_file_name_template = ConfiguredDbFileNameTemplate();
  settings.language = request.program.language_ext;
  WritePortableSettings(target, settings);
  return names;
}

}  // namespace pelorin
