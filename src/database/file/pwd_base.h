#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "database/file/lock_file.h"
#include "database/items/fields.h"
#include "database/items/pwd_folder.h"
#include "database/items/pwd_items_list.h"
#include "database/streams/progress.h"
#include "database/users/permissions.h"
#include "database/users/pwd_users.h"
#include "platform/files/file_share.h"
#include "platform/files/file_stamp.h"
#include "platform/files/safe_save.h"
#include "platform/memory/secure_buffer.h"
#include "platform/system/guid.h"
#include "platform/text_time/date_time.h"

namespace pelorin {

class TIconList;
class TPwdFilesArchive;
class TPwdBaseChangesLog;
class TPwdItemsList;
class TPwdLogClient;
class TPwdPassword;
class TPwdUndoList;
class TStream;
class TValueProtector;

// Option bits of a database.
inline constexpr uint32_t kOptionRememberSortOrder = 1;
// Backups: the database's own backup folder and number of copies instead of the program's,
// and (with them) whether a copy is made before each save.
inline constexpr uint32_t kOptionIndividualBackup = 2;
inline constexpr uint32_t kOptionBackupBeforeSave = 4;
// Closing after inactivity: the database's own rule instead of the program's, and (with it)
// whether it closes at all, after InactiveTimeout seconds.
inline constexpr uint32_t kOptionOwnAutoClose = 8;
inline constexpr uint32_t kOptionCloseWhenInactive = 16;

// ReadOnlyReason values: the file could not be opened for writing (the loader and AcquireFile),
// and the session may modify nothing (set by the workspace).
inline constexpr uint8_t kReadOnlyFileHeld = 1;
inline constexpr uint8_t kReadOnlyNoRights = 2;

// The version this program writes: major 230, minor 0.
inline constexpr uint16_t kPwdBaseVersionMajor = 230;
inline constexpr uint16_t kPwdBaseVersion = 23000;

// One password database, which is at the same time the root folder of its item tree.
//
// This is the part of the database object that the item tree, the fields and the records use:
// the version being read, the update counter, the record lists, the modified flag, the
// password, the field-id counter, the options, the session's identity, the change log, the undo
// list and the custom icons. The file, the settings, the users and the session logon come with
// the database file; they extend this class.
class TPwdBase : public TPwdFolder {
 public:
  // A new, empty database: version 230, a new GUID, its own (empty) permissions, the default
  // field list, logging on.
  TPwdBase();
  // A database object whose file is opened next (Open): the default field list and the default
  // user are made only when the file does not bring the root's own fields and its users list
  // (it cannot be read, or its version is not read), so that listing a folder of many database
  // files does not build them for nothing.
  struct ForFile {};
  explicit TPwdBase(ForFile);
  ~TPwdBase() override;

  TPwdBase* GetBase() const override { return const_cast<TPwdBase*>(this); }
  // Right "A" when the name differs, then the folder's rename.
  void SetName(const std::string& value) override;

  // The version of the file being read (or last read or written): major and full (major * 100 +
  // minor). The readers of the tree gate every value on them.
  uint16_t VersionMajor() const { return versionMajor_; }
  void SetVersionMajor(uint16_t value) { versionMajor_ = value; }
  uint16_t Version() const { return version_; }
  void SetVersion(uint16_t value) { version_ = value; }
  // Highest field id handed out.
  int32_t LastFieldId() const { return lastFieldId_; }
  void SetLastFieldId(int32_t value) { lastFieldId_ = value; }

  // Bulk updates (loading, undo, closing): while above 0 every right holds, nothing is logged
  // or put into the undo list, and SetModified does nothing.
  int32_t UpdateCount() const { return updateCount_; }
  void BeginUpdate() { ++updateCount_; }
  void EndUpdate() { --updateCount_; }

  bool Modified() const { return modified_; }
  void SetModified(bool value);

  bool LogChanges() const { return logChanges_; }
  // The setting; right "A" when it changes.
  void SetLogChanges(bool value);
  // Switches logging for the engine's own work (a merge writes the target's log itself),
  // without a rights check: the setting is put back afterwards.
  void SuspendLogChanges(bool value) { logChanges_ = value; }
  uint32_t Options() const { return options_; }
  void SetOptions(uint32_t value);
  bool ReadOnly() const { return readOnly_; }
  // False also clears ReadOnlyReason.
  void SetReadOnly(bool value) {
    readOnly_ = value;
    if (!value) readOnlyReason_ = 0;
  }

  // The database password, kept protected; the database is open exactly when it is set.
  void SetPassword(std::string_view value);
  SecureBuffer GetPassword() const;
  bool IsOpen() const { return !password_.empty(); }

  // The session: the logged-on user's GUID first, then its groups ([null] when nobody is
  // logged on), and the logon identity written into change records.
  const std::vector<TGuid>& SessionGuids() const {
    return sessionGuids_.empty() ? NoSessionGuids() : sessionGuids_;
  }
  void GetUserGuid(TGuid& guid) const { guid = sessionGuids_.empty() ? TGuid{} : sessionGuids_[0]; }
  const std::string& LoginName() const { return loginName_; }

  // Every record of the tree, and the records collected for display.
  TPwdItemsList& AllRecords() { return allRecords_; }
  TPwdItemsList& Records() { return records_; }
  void RegisterRecord(TPwdPassword* record);
  void UnregisterRecord(TPwdPassword* record) noexcept;
  // Fills Records from AllRecords: the records the session may see (all for an administrator)
  // that the filter, if any, accepts. RecordsHaveFiles tells whether one of them has
  // attachments.
  using TItemFilter = std::function<bool(TPwdPassword& record)>;
  void CollectRecords(TItemFilter filter);
  const TItemFilter& RecordFilter() const { return recordFilter_; }
  bool RecordsHaveFiles() const { return recordsHaveFiles_; }
  // Not read-only, and the session may insert, modify or delete somewhere: on the database, or
  // on an item of the tree with its own permissions.
  bool CanModify() const;

  // The change log, the undo list, the custom icons and the attachments archive are made on
  // first use: a database only listed, never opened, needs none of them. Each is reached only
  // through its accessor, which makes it.
  TPwdBaseChangesLog& ChangesLog();
  // Users and groups (pwd_users.h); the root's permissions mirror their own rights.
  TPwdBaseUsersList& Users() { return users_; }
  const TPwdBaseUsersList& Users() const { return users_; }
  TPwdUndoList& UndoList();
  TIconList& Icons();
  const TIconList& Icons() const;
  // Every attachment's content location in the database file.
  TPwdFilesArchive& Archive();
  // The progress of long operations (attachment contents and the archive) and its receiver.
  TPwdProgress& Progress() { return progress_; }

  // Frees the item tree without checks or logging.
  void ClearTree();

  // ---- The tree's part of the database body ----
  // The root field list (body row 6): files below major 180 get the default list instead; in
  // files of major 180 to 197 the "Modified by" field (kind 0xF3) of type 5 becomes text, and
  // the records read their 16-byte values as 16-character texts.
  void LoadRootFieldList(TCryptStream& stream);
  // After the root's item list: every record lays its values out again.
  void FinishTreeLoad();
  // The tree without the rest of the body, in body order: the root field list (from major
  // 160), then the root's sort settings and item list. Read under the update counter with the
  // version fields set by the caller; a damaged tree raises EDatabaseDamaged and leaves the
  // database empty. The database file reads and writes the other rows around these.
  void LoadTree(TCryptStream& stream);
  void SaveTree(TCryptStream& stream);

  // Field indexes of the root list whose raw 16-byte values the records of an older file
  // (major 180 to 197) read as texts; set by LoadRootFieldList.
  const std::vector<bool>& RawValueMigration() const { return rawValueMigration_; }
  // While the items of an open database are read, records lay their values out in clear and
  // hand them over here: they are protected on worker threads while the rest of the tree is
  // read (many values side by side through the memory cipher), and FinishTreeLoad waits for
  // the last of them.
  bool DefersValueProtection() const { return valueProtector_ != nullptr; }
  void NoteUnprotectedRecord(TPwdPassword& record);

  // ---- The database file (database_file*.cpp, pwd_base_file.cpp) ----
  // Full path of the database file.
  const std::string& FileName() const { return fileName_; }
  void SetFileName(const std::string& value) { fileName_ = value; }
  // Opens with the password: loads the file, holds it unless it is shared or read-only. On
  // failure the database is closed and the exception passed on; a file of a version this
  // program does not read fails too ("Unsupported database version: ..."), and the name says it.
  void Open(std::string_view password);
  // Forgets everything secret. It logs out (user, rights, session, login name and login
  // password; the undo list unless reloading), clears the database, attachment and
  // action-log-server passwords, frees the tree, drops the attachments' key and the compressor's
  // state, releases the file and the lock, clears Modified, drops the action-log client, the custom
  // icons and the change log.
  void Close();
  // Loads the file (empty name: the current one). Without a password only the plain parts are
  // read and a file that cannot be opened only changes the name. With a password the file is
  // read without denying anybody anything, so that readers never make another program's save
  // wait; a rewrite in place of the file is waited for (up to kReaderWaitMs). Then the file is
  // held against writers unless the database is shared. First a rewrite in place that a save
  // left unfinished is finished (and the user told) and stale temporary files of saves beside
  // the file are removed; a rewrite that this user may not finish fails the load with a
  // message saying so, and one that was killed while the read waited for it is finished before
  // the read.
  void LoadFromFile(const std::string& fileName = {});
  // How long an open waits for another program's rewrite in place of the file, and a save in
  // place for the readers of the file.
  static constexpr uint32_t kReaderWaitMs = 30000;
  // Saves through a temporary file beside the database, renamed over it (see SaveToFile). A
  // database whose load failed (LoadFailed) holds nothing of its file: it is never saved
  // (kNotLoadedNotSaved), so that the file is not overwritten with an empty database.
  void SaveToFile(const std::string& fileName = {});
  void Save() { SaveToFile({}); }
  // Holds the file again against other writers; false (and read-only, reason 1) when another
  // program holds it. ReleaseFile closes the held file.
  [[nodiscard]] bool AcquireFile();
  void ReleaseFile();
  bool FileHeld() const { return file_.IsOpen(); }
  // Header and container (body rows and the root's tree); LoadDatabase sets up the session.
  void SaveDatabase(TStream& stream);
  void LoadDatabase(TStream& stream);

  // ---- Taking turns on a shared database (pwd_base_lock.cpp) ----
  // Takes the lock file FileName + ".lock", nesting: counts one level more and, unless it is
  // held already, makes up to seconds * 4 attempts 250 ms apart (none for 0 or less). A lock
  // file nobody holds is taken over; one a minute or more off the clock is deleted first, but
  // only once this process has locked it. False (count as before) when another holds it.
  [[nodiscard]] bool LockDatabase(int32_t seconds);
  // Ends one level (force: all; the count never goes below 0); true when this call released
  // the lock file (deleted it).
  bool UnlockDatabase(bool force);
  bool IsLocked() const;
  int32_t LockCount() const { return lockCount_; }
  // The save counter in a database file's header, read without password and without holding
  // the file: 0 for a file before 2.20, without the signature or shorter than the header,
  // kSaveCounterUnreadable when it cannot be opened or read. Never raises.
  static constexpr uint32_t kSaveCounterUnreadable = 0xFFFFFFFF;
  static uint32_t ReadSaveCounter(const std::string& fileName);
  // False only when the file at FileName is for certain the one last read: its status (device,
  // inode, size, modification and change times) is what that read found, and the read came so
  // long after the file's last change that a save within the same tick of the file system's
  // clock cannot hide behind equal times. A caller that gets true reads the save counter.
  // Never raises.
  bool FileMayHaveChanged() const;
  // The same for a status of the file at FileName that the caller took (a folder scan takes
  // it relative to the folder, which spares the walk of the whole path).
  bool FileMayHaveChanged(const struct stat& now) const;
  // Opens the database again from its file with the current password, keeping the session
  // and the undo list. Errors of Open pass on (a file replaced by one of a newer version among
  // them); the database is closed then.
  void Reload();
  // Reloads when the save counter in the file differs from SaveCounter (another program saved
  // it); true when it reloaded. Called under the lock before changing a shared database.
  [[nodiscard]] bool ReloadIfChangedByOthers();

  // Whether a read without the password also reads the plain part of the item tree (the
  // default). Without it such a read ends before the tree: it gives what the list of closed
  // databases shows and uses (the name, the description, the users and the settings rows), not
  // the file's body, and costs the same for a file of a hundred records as for one of a hundred
  // thousand.
  bool ReadsPlainTree() const { return readsPlainTree_; }
  void SetReadsPlainTree(bool value) { readsPlainTree_ = value; }

  // Set while a load runs; stays set when it failed or the version was not supported.
  bool LoadFailed() const { return loadFailed_; }
  void SetLoadFailed(bool value) { loadFailed_ = value; }
  // Why the database is read-only: 0 none, 1 the file could not be opened for writing, 2 set by
  // the workspace (kReadOnlyNoRights). A save keeps reason 2 and leaves the file released.
  uint8_t ReadOnlyReason() const { return readOnlyReason_; }
  void SetReadOnlyReason(uint8_t value) { readOnlyReason_ = value; }
  // Last-write time of the file when it was last opened or saved, in local time; 0 when
  // unknown. Kept as the file's own time and converted when asked for: a folder of many
  // databases is listed far more often than one's date is shown.
  TDateTime FileDate() const { return fileDate_ != 0 ? DateTimeFromFileTime(fileDate_) : 0; }
  void SetFileDate(FileTime value) { fileDate_ = value; }
  // The number of saves, from the file's header (counted up by every save).
  uint32_t SaveCounter() const { return saveCounter_; }
  // Set while Reload runs (and by callers that reload around a new logon).
  bool Reloading() const { return reloading_; }
  void SetReloading(bool value) { reloading_ = value; }
  // The image number of the database's first custom icon in the shared image list of the
  // interface; kept by the tree of databases, which rebuilds that list.
  int32_t CustomIconBase() const { return customIconBase_; }
  void SetCustomIconBase(int32_t value) { customIconBase_ = value; }
  // Set by the main window's timer when the database has been idle for its time: it is closed
  // on the next tick.
  bool NeedToClose() const { return needToClose_; }
  void SetNeedToClose(bool value) { needToClose_ = value; }
  // The connection to the action-log server while one is open (nullptr otherwise); freed by
  // Close.
  TPwdLogClient* LogClient() const { return logClient_.get(); }
  void SetLogClient(std::unique_ptr<TPwdLogClient> client);
  // Test seams of a save: the steps of the safe save and every write of the new file.
  void SetSaveStepFault(std::function<int(SafeSaveStep)> fault) {
    saveStepFault_ = std::move(fault);
  }
  void SetSaveWriteFault(std::function<int()> fault) { saveWriteFault_ = std::move(fault); }
  // How the last successful save reached the file (replaced, or rewritten in place and why).
  const SafeSaveResult& LastSave() const { return lastSave_; }

  // ---- Settings (right "A" as each says) ----
  const std::string& Description() const { return description_; }
  void SetDescription(const std::string& value);
  const std::string& CryptAlgorithms() const { return cryptAlgorithms_; }
  void SetCryptAlgorithms(const std::string& value);
  // Cipher ids and password of attachment contents: empty means those of the database.
  std::string GetFilesCryptAlgorithms();
  SecureBuffer GetFilesPassword();
  bool AutoLogonWindowsUser() const { return autoLogonWindowsUser_; }
  void SetAutoLogonWindowsUser(bool value);
  bool RequireLogon() const { return requireLogon_; }
  void SetRequireLogon(bool value);
  bool ConcurrentWrite() const { return concurrentWrite_; }
  void SetConcurrentWrite(bool value);
  bool LogUserActions() const { return logUserActions_; }
  void SetLogUserActions(bool value);
  const std::string& LogServer() const { return logServer_; }
  void SetLogServer(const std::string& value);
  // Kept protected in memory like every other secret; clear only for the moment of use.
  SecureBuffer GetLogServerPassword() const;
  void SetLogServerPassword(std::string_view value);
  const std::string& LogServerCertificate() const { return logServerCertificate_; }
  void SetLogServerCertificate(const std::string& value);
  const std::string& BackupFolder() const { return backupFolder_; }
  void SetBackupFolder(const std::string& value);
  int32_t BackupCopies() const { return backupCopies_; }
  void SetBackupCopies(int32_t value);
  int32_t InactiveTimeout() const { return inactiveTimeout_; }
  void SetInactiveTimeout(int32_t value);

  // ---- Session ----
  const std::string& UserName() const { return userName_; }
  const std::string& SessionRights() const { return sessionRights_; }
  bool IsFirstUser() const { return isFirstUser_; }
  void SetLoginName(const std::string& value) { loginName_ = value; }
  // The name the session shows and logs; Login sets it to the user's name, and an
  // operating-system account that logs on through its groups gives its own.
  void SetUserName(const std::string& value) { userName_ = value; }
  SecureBuffer GetLoginPassword() const;
  void SetLoginPassword(std::string_view value);
  // Logs the user or group with the GUID on; an unknown GUID closes the database.
  void Login(const TGuid& userGuid);
  void Logout();
  // The users list holds one user: "Default", null GUID, all rights.
  void CreateDefaultUser();
  // Windows-account logon (pwd_base_users.cpp): without append the session starts from no
  // rights and its GUIDs become these; with append they follow the current ones. The rights of
  // each GUID's user or group are merged in; a GUID that names nobody is refused (nothing
  // changes).
  void SetSessionGroups(const std::vector<TGuid>& guids, bool append);

 private:
  // The load without a password: the plain part, read outside the share modes.
  void LoadPlainPart();
  // Reads the whole database and its archive from `file` (open for reading), in its turn with
  // rewrites in place.
  void ReadFrom(SharedFile& file);
  // What saves that did not end left beside the file (see save_leftovers.h): with `finish`, a
  // rewrite in place that stopped part way is finished and the user told (one this user may not
  // finish throws Exception saying so); then the stale temporary files of saves are removed.
  void ClearSaveLeftovers(bool finish);
  // The default field list for a root that has none yet, and the default user for a database
  // whose users list was neither made nor read (see ForFile).
  void EnsureRootFields();
  void EnsureUsers();
  bool usersPending_ = false;
  uint16_t versionMajor_ = kPwdBaseVersionMajor;
  uint16_t version_ = kPwdBaseVersion;
  int32_t lastFieldId_ = 0;
  bool loadFailed_ = false;
  uint8_t readOnlyReason_ = 0;
  uint32_t saveCounter_ = 0;
  bool reloading_ = false;
  // The wrong-password state given to the container (tick of the last failure, delay in ms).
  uint32_t lastPasswordFailure_ = 0;
  uint32_t passwordFailureDelay_ = 0;
  int32_t customIconBase_ = 0;
  bool needToClose_ = false;
  std::unique_ptr<TPwdLogClient> logClient_;
  std::function<int(SafeSaveStep)> saveStepFault_;
  SafeSaveResult lastSave_;
  std::function<int()> saveWriteFault_;
  // Notes the status of the file just read (see FileMayHaveChanged) and its FileDate.
  void NoteFileRead(const struct stat& st);
  // The status of the file at its last read; none when it cannot tell an unchanged file.
  std::optional<FileStamp> readStamp_;
  FileTime fileDate_ = 0;

  int32_t updateCount_ = 0;
  bool modified_ = false;
  bool logChanges_ = true;
  bool readOnly_ = false;
  uint32_t options_ = 0;
  std::string password_;  // protected form
  // Empty while nobody is logged on: SessionGuids gives [null] then without an allocation per
  // database object (a listed database that has no users never logs anybody on).
  std::vector<TGuid> sessionGuids_;
  static const std::vector<TGuid>& NoSessionGuids();
  std::string loginName_;
  bool tearingDown_ = false;
  std::vector<bool> rawValueMigration_;
  // Set while LoadRootItems reads the items of an open database.
  TValueProtector* valueProtector_ = nullptr;
  // The root's sort settings and item list, then FinishTreeLoad.
  void LoadRootItems(TCryptStream& stream);
  // The body rows of the change log and the custom icons: the object is made only when the
  // row holds entries or it was made before (a stored count of 0 leaves it as it was: empty).
  void LoadChangesLog(TCryptStream& stream);
  void LoadIcons(TCryptStream& stream);
  // Empty the undo list, and the icons and the change log, where they were made (one never
  // made holds nothing).
  void ClearUndoList();
  void ClearIconsAndLog();

  // The database file and the settings.
  void ReadBody(TCryptStream& c);
  void WriteBody(TCryptStream& c);
  [[nodiscard]] bool OpenFileForLoad(bool withPassword);
  std::string fileName_;
  SharedFile file_;  // the held database file
  TDatabaseLockFile lockFile_;
  int32_t lockCount_ = 0;
  std::string description_;
  std::string cryptAlgorithms_ = std::string(1, '\x09');
  std::string filesCryptAlgorithms_;
  std::string filesPassword_;  // protected form
  std::string loginPassword_;  // protected form
  bool autoLogonWindowsUser_ = false;
  bool requireLogon_ = false;
  bool concurrentWrite_ = false;
  bool readsPlainTree_ = true;
  bool logUserActions_ = false;
  std::string logServer_;
  std::string logServerPassword_;  // protected form
  std::string logServerCertificate_;
  std::string backupFolder_;
  int32_t backupCopies_ = 0;
  int32_t inactiveTimeout_ = 0;
  std::string userName_;
  std::string sessionRights_;
  bool isFirstUser_ = true;
  TItemFilter recordFilter_;
  bool recordsHaveFiles_ = false;

  TPwdItemsList allRecords_;
  TPwdItemsList records_;
  std::unique_ptr<TPwdBaseChangesLog> changesLog_;
  // The users and the root's own permissions are parts of the object: every database has
  // both, and a folder of many database files is listed by making one object per file.
  TPwdBaseUsersList users_{this};
  TPwdPermissionsList rootPermissions_{this};
  TPwdPermissionsList* PermissionsStore() override { return &rootPermissions_; }
  // The root's own field list, part of the object for the same reason; it stays unused until
  // the root gets its own fields (from the file, or the default list).
  TPwdFieldsList rootFields_{this};
  TPwdFieldsList* FieldsStore() override { return &rootFields_; }
  std::unique_ptr<TPwdUndoList> undoList_;
  std::unique_ptr<TIconList> icons_;
  std::unique_ptr<TPwdFilesArchive> archive_;
  TPwdProgress progress_;
};

// Raises the database's update counter for the life of the object (nothing without database).
class TPwdUpdateScope {
 public:
  explicit TPwdUpdateScope(TPwdBase* base) : base_(base) {
    if (base_ != nullptr) base_->BeginUpdate();
  }
  ~TPwdUpdateScope() {
    if (base_ != nullptr) base_->EndUpdate();
  }
  TPwdUpdateScope(const TPwdUpdateScope&) = delete;
  TPwdUpdateScope& operator=(const TPwdUpdateScope&) = delete;

 private:
  TPwdBase* base_;
};

}  // namespace pelorin
