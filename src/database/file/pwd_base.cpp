#include "database/file/pwd_base.h"

#include "database/attachments/attachment_archive.h"
#include "database/attachments/icon_list.h"
#include "database/changes/change_log.h"
#include "database/changes/undo_list.h"
#include "database/file/database_damaged.h"
#include "database/file/log_client_link.h"
#include "database/items/fields.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"
#include "database/streams/crypt_stream.h"
#include "database/streams/protected_string.h"
#include "database/streams/stream.h"
#include "database/streams/value_protector.h"
#include "database/users/pwd_users.h"

namespace pelorin {

TPwdBase::TPwdBase() : TPwdBase(ForFile{}) {
  TPwdUpdateScope update(this);
  CreateDefaultUser();
  CreateOwnFields(1);
}

TPwdBase::TPwdBase(ForFile)
    : TPwdFolder(nullptr, this), allRecords_(this, nullptr, true), records_(this, nullptr, true) {
  NewGuid();
  // The root has its own permissions; the users list fills them.
  StartWithOwnPermissions();
  usersPending_ = true;
}

const std::vector<TGuid>& TPwdBase::NoSessionGuids() {
  // Immutable: the session of nobody, shared by every database object that has none.
  static const std::vector<TGuid> kNobody{TGuid{}};
  return kNobody;
}

void TPwdBase::EnsureRootFields() {
  if (HasOwnFields()) return;
  TPwdUpdateScope update(this);
  CreateOwnFields(1);
}

void TPwdBase::EnsureUsers() {
  if (usersPending_) CreateDefaultUser();
}

TPwdBaseChangesLog& TPwdBase::ChangesLog() {
  if (changesLog_ == nullptr) changesLog_ = std::make_unique<TPwdBaseChangesLog>(this);
  return *changesLog_;
}

TPwdUndoList& TPwdBase::UndoList() {
  if (undoList_ == nullptr) undoList_ = std::make_unique<TPwdUndoList>(this);
  return *undoList_;
}

TIconList& TPwdBase::Icons() {
  if (icons_ == nullptr) icons_ = std::make_unique<TIconList>();
  return *icons_;
}

const TIconList& TPwdBase::Icons() const {
  // Reading the icons of a database that has none made (every listed database, when the
  // interface gathers the custom icons) makes nothing.
  static const TIconList kNoIcons;
  return icons_ != nullptr ? *icons_ : kNoIcons;
}

TPwdFilesArchive& TPwdBase::Archive() {
  if (archive_ == nullptr) archive_ = std::make_unique<TPwdFilesArchive>(this);
  return *archive_;
}

void TPwdBase::ClearUndoList() {
  if (undoList_ != nullptr) undoList_->Clear();
}

void TPwdBase::ClearIconsAndLog() {
  if (icons_ != nullptr) icons_->Clear();
  if (changesLog_ != nullptr) changesLog_->Clear();
}

void TPwdBase::LoadChangesLog(TCryptStream& stream) {
  if (changesLog_ != nullptr) changesLog_->Clear();
  const uint32_t count = stream.ReadValue<uint32_t>(false);
  if (count > 0) ChangesLog().LoadRecords(stream, count);
}

void TPwdBase::LoadIcons(TCryptStream& stream) {
  if (icons_ != nullptr) icons_->Clear();
  const uint32_t count = stream.ReadValue<uint32_t>(false);
  if (count > 0) Icons().LoadItems(stream, count);
}

TPwdBase::~TPwdBase() {
  ++updateCount_;
  tearingDown_ = true;
  allRecords_.Clear();
  records_.Clear();
  FreeChildren();
  undoList_.reset();
}

void TPwdBase::SetName(const std::string& value) {
  if (value == Name()) {
    return;
  }
  CheckRight("A");
  TPwdFolder::SetName(value);
}

void TPwdBase::SetModified(bool value) {
  if (updateCount_ > 0) return;
  modified_ = value;
}

void TPwdBase::SetLogChanges(bool value) {
  if (value == logChanges_) return;
  CheckRight("A");
  logChanges_ = value;
}

void TPwdBase::SetOptions(uint32_t value) {
  CheckRight("A");
  if (value == options_) return;
  options_ = value;
  modified_ = true;
}

void TPwdBase::SetPassword(std::string_view value) {
  CheckRight("A");
  std::string protectedValue = ProtectString(value);
  if (protectedValue == password_) return;
  password_ = std::move(protectedValue);
  // Every attachment is encrypted again under the new password at the next save.
  if (!password_.empty()) Archive().MarkAllChanged();
}

SecureBuffer TPwdBase::GetPassword() const { return UnprotectString(password_); }

void TPwdBase::RegisterRecord(TPwdPassword* record) {
  allRecords_.Add(record);
  records_.Add(record);
}

void TPwdBase::UnregisterRecord(TPwdPassword* record) noexcept {
  if (tearingDown_) return;
  allRecords_.Remove(record);
  records_.Remove(record);
}

void TPwdBase::ClearTree() {
  // Nothing to free: a database read without its password is cleared before the read and on
  // closing, and its tree holds no records and, usually, no folders.
  if (GetItems()->Empty() && allRecords_.Empty() && records_.Empty()) {
    return;
  }
  TPwdUpdateScope update(this);
  // The record lists go at once rather than record by record, and their memory with them: a
  // closed database keeps nothing of the size of its tree.
  allRecords_.FreeItems();
  records_.FreeItems();
  const bool was = tearingDown_;
  tearingDown_ = true;
  FreeChildren();
  tearingDown_ = was;
}

// ---------------------------------------------------------------------------------------------
// The tree's part of the body

void TPwdBase::LoadRootFieldList(TCryptStream& stream) {
  rawValueMigration_.clear();
  if (!HasOwnFields()) CreateOwnFields(0);
  OwnFields()->LoadFromStream(stream);
  if (versionMajor_ < 180) {
    // The stored list predates the column layout: the root takes the list of a new database.
    CreateOwnFields(1);
    return;
  }
  if (versionMajor_ <= 197) {
    // "Modified by" was a 16-byte value; it is text now. The records read their values as
    // 16-character texts (before they lay them out), so the type changes here already.
    TPwdFieldsList& list = *OwnFields();
    rawValueMigration_.assign(static_cast<size_t>(list.Count()), false);
    for (int32_t i = 0; i < list.Count(); ++i) {
      const TPwdField& field = *list.GetItem(i);
      if (field.Kind() == kKindModifiedBy && field.DataType() == kDataTypeRaw16) {
        rawValueMigration_[static_cast<size_t>(i)] = true;
        list.SetDataTypeRaw(i, kDataTypeString);
      }
    }
    bool any = false;
    for (const bool m : rawValueMigration_) any = any || m;
    if (!any) rawValueMigration_.clear();
  }
}

void TPwdBase::NoteUnprotectedRecord(TPwdPassword& record) {
  record.HandValuesTo(*valueProtector_);
}

void TPwdBase::FinishTreeLoad() {
  if (valueProtector_ != nullptr) valueProtector_->Finish();
  for (TPwdItem* item : allRecords_.Items()) {
    static_cast<TPwdPassword*>(item)->DropOffsets();
  }
  rawValueMigration_.clear();
}

void TPwdBase::LoadRootItems(TCryptStream& stream) {
  if (!IsOpen()) {
    TPwdFolder::LoadFromStream(stream);
    FinishTreeLoad();
    return;
  }
  // A read that fails half-way leaves here only once the workers have let go of its records'
  // values; the tree is freed after that.
  TValueProtector protector;
  valueProtector_ = &protector;
  try {
    TPwdFolder::LoadFromStream(stream);
    FinishTreeLoad();
  } catch (...) {
    valueProtector_ = nullptr;
    throw;
  }
  valueProtector_ = nullptr;
}

void TPwdBase::LoadTree(TCryptStream& stream) {
  TPwdUpdateScope update(this);
  ClearTree();
  modified_ = false;
  lastFieldId_ = 100;
  try {
    if (versionMajor_ >= 160) {
      LoadRootFieldList(stream);
    } else {
      CreateOwnFields(1);
    }
    LoadRootItems(stream);
  } catch (...) {
    rawValueMigration_.clear();
    ClearTree();
    CreateOwnFields(1);
    try {
      throw;
    } catch (const EReadError&) {
      throw EDatabaseDamaged("a stored length or count runs past the end of the data");
    }
  }
}

void TPwdBase::SaveTree(TCryptStream& stream) {
  versionMajor_ = kPwdBaseVersionMajor;
  version_ = kPwdBaseVersion;
  OwnFields()->SaveToStream(stream);
  TPwdFolder::SaveToStream(stream);
}

}  // namespace pelorin
