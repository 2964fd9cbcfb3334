#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "database/pwd_folder.h"
#include "platform/guid.h"
#include "platform/secure_buffer.h"

namespace pelorin {

class TIconList;
class TPwdBaseChangesLog;
class TPwdItemsList;
class TPwdPassword;
class TPwdUndoList;

// Option bits of a database.
inline constexpr uint32_t kOptionRememberSortOrder = 1;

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
  ~TPwdBase() override;

  TPwdBase* GetBase() const override { return const_cast<TPwdBase*>(this); }
  // Right "A" when the name differs, then the folder's rename.
  void SetName(const std::string& value) override;

  // The version of the file being read (or last read or written): major and full (major * 100 +
  // minor). The readers of the tree gate every value on them.
  uint16_t VersionMajor = kPwdBaseVersionMajor;
  uint16_t Version = kPwdBaseVersion;
  // Highest field id handed out.
  int32_t LastFieldId = 0;

  // Bulk updates (loading, undo, closing): while above 0 every right holds, nothing is logged
  // or put into the undo list, and SetModified does nothing.
  int32_t UpdateCount() const { return updateCount_; }
  void BeginUpdate() { ++updateCount_; }
  void EndUpdate() { --updateCount_; }

  bool Modified() const { return modified_; }
  void SetModified(bool value);

  bool LogChanges() const { return logChanges_; }
  void SetLogChanges(bool value);
  uint32_t Options() const { return options_; }
  void SetOptions(uint32_t value);
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool value) { readOnly_ = value; }

  // The database password, kept protected; the database is open exactly when it is set.
  void SetPassword(std::string_view value);
  SecureBuffer GetPassword() const;
  bool IsOpen() const { return !password_.empty(); }

  // The session: the logged-on user's GUID first, then its groups ([null] when nobody is
  // logged on), and the logon identity written into change records.
  const std::vector<TGuid>& SessionGuids() const { return sessionGuids_; }
  void GetUserGuid(TGuid& guid) const { guid = sessionGuids_.empty() ? TGuid{} : sessionGuids_[0]; }
  const std::string& LoginName() const { return loginName_; }

  // Every record of the tree, and the records collected for display.
  TPwdItemsList& AllRecords() { return *allRecords_; }
  TPwdItemsList& Records() { return *records_; }
  void RegisterRecord(TPwdPassword* record);
  void UnregisterRecord(TPwdPassword* record) noexcept;

  TPwdBaseChangesLog& ChangesLog() { return *changesLog_; }
  TPwdUndoList& UndoList() { return *undoList_; }
  TIconList& Icons() { return *icons_; }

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

 private:
  int32_t updateCount_ = 0;
  bool modified_ = false;
  bool logChanges_ = true;
  bool readOnly_ = false;
  uint32_t options_ = 0;
  std::string password_;  // protected form
  std::vector<TGuid> sessionGuids_{TGuid{}};
  std::string loginName_;
  bool tearingDown_ = false;
  std::vector<bool> rawValueMigration_;

  std::unique_ptr<TPwdItemsList> allRecords_;
  std::unique_ptr<TPwdItemsList> records_;
  std::unique_ptr<TPwdBaseChangesLog> changesLog_;
  std::unique_ptr<TPwdUndoList> undoList_;
  std::unique_ptr<TIconList> icons_;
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
