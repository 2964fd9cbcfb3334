/*
 * Keeps the change log in memory and moves it to and from the database stream. TPwdItem::AddChange
 * fills a new record in the log of the item's base and stamps it with the item's transaction GUID,
 * by which RemoveLastTransaction finds the records to drop. A record holds its old and new value
 * in protected form, and the getters hand them out in clear in a SecureBuffer. Loading adapts to
 * the version of the base while saving writes one fixed layout, so the field order of the two must
 * change together.
 */
#include "database/change_log.h"

#include <algorithm>
#include <string>

#include "crypto/exception.h"
#include "database/crypt_stream.h"
#include "database/protected_string.h"
#include "database/pwd_base.h"
#include "database/pwd_folder.h"
#include "database/pwd_item.h"

namespace pelorin {

// AddChange copies both into each record it makes, so a later change here affects new records
// only.
std::string ChangeLogComputerName;
std::string ChangeLogHostAddress;

void TPwdBaseChangeRec::SetOldValue(std::string_view value) { oldValue_ = ProtectString(value); }

void TPwdBaseChangeRec::SetNewValue(std::string_view value) { newValue_ = ProtectString(value); }

SecureBuffer TPwdBaseChangeRec::GetOldValue() const { return UnprotectString(oldValue_); }

SecureBuffer TPwdBaseChangeRec::GetNewValue() const { return UnprotectString(newValue_); }

TPwdBaseChangeRec& TPwdBaseChangesLog::Add() {
  // Each record has its own heap block, so the returned reference survives growth of the vector
  // and ends only with the record itself.
  records_.push_back(std::make_unique<TPwdBaseChangeRec>());
  return *records_.back();
}

TPwdBaseChangeRec& TPwdBaseChangesLog::GetItem(int32_t index) const {
  if (index < 0 || index >= Count()) {
    throw Exception("List index out of bounds (" + std::to_string(index) + ")");
  }
  return *records_[static_cast<size_t>(index)];
}

void TPwdBaseChangesLog::Delete(int32_t index) {
  // Called for its range check alone: a bad index throws before erase could get an invalid
  // iterator.
  GetItem(index);
  records_.erase(records_.begin() + index);
}

void TPwdBaseChangesLog::Remove(const TPwdBaseChangeRec* record) {
  const auto it = std::find_if(records_.begin(), records_.end(),
                               [&](const auto& r) { return r.get() == record; });
  if (it != records_.end()) records_.erase(it);
}

void TPwdBaseChangesLog::RemoveLastTransaction(const TGuid& transactionGuid) {
  bool found = false;
  // Walks backwards, so an erase shifts only records already visited. With transactions A, B, B, C
  // and B given, C is skipped, both B go and A ends the search, leaving A, C.
  for (size_t i = records_.size(); i-- > 0;) {
    if (records_[i]->TransactionGuid == transactionGuid) {
      found = true;
      records_.erase(records_.begin() + static_cast<std::ptrdiff_t>(i));
    } else if (found) {
      break;
    }
  }
}

namespace {

TGuid ReadGuid(TCryptStream& stream) {
  TGuid guid;
  stream.ReadData(guid.bytes.data(), static_cast<int32_t>(guid.bytes.size()), false);
  return guid;
}

void WriteGuid(TCryptStream& stream, const TGuid& guid) {
  stream.WriteData(guid.bytes.data(), static_cast<int32_t>(guid.bytes.size()), false);
}

void WriteSecret(TCryptStream& stream, const SecureBuffer& value) {
  stream.WriteString(value.view(), false);
}

}  // namespace

void TPwdBaseChangesLog::LoadFromStream(TCryptStream& stream) {
  records_.clear();
  const uint16_t major = base_ != nullptr ? base_->VersionMajor : kPwdBaseVersionMajor;
  const uint16_t version = base_ != nullptr ? base_->Version : kPwdBaseVersion;
  const uint32_t count = stream.ReadValue<uint32_t>(false);
  // Every record reads at least 57 bytes, so a damaged count ends at the end of the data.
  for (uint32_t i = 0; i < count; ++i) {
    // Joins the list only once fully read, so a read that throws leaves just complete records in
    // the log.
    auto rec = std::make_unique<TPwdBaseChangeRec>();
    rec->Date = stream.ReadValue<double>(false);
    rec->UserGuid = ReadGuid(stream);
    rec->Action = stream.ReadValue<uint8_t>(false);
    rec->ItemGuid = ReadGuid(stream);
    rec->ParentGuid = ReadGuid(stream);
    // The one-byte form is unsigned: 200 loads as 200, not -56.
    rec->FieldId = major >= 213 ? stream.ReadValue<int32_t>(false)
                                : static_cast<int32_t>(stream.ReadValue<uint8_t>(false));
    {
      // The block ends the life of both clear buffers as soon as the protected copies exist,
      // before the rest of the record is read.
      const SecureBuffer oldValue = stream.ReadSecret(false);
      rec->SetOldValue(oldValue.view());
      const SecureBuffer newValue = stream.ReadSecret(false);
      rec->SetNewValue(newValue.view());
    }
    if (major >= 196) rec->UserName = stream.ReadString(false);
    if (major >= 198) rec->TransactionGuid = ReadGuid(stream);
    if (major >= 216) {
      rec->ComputerName = stream.ReadString(false);
      rec->HostAddress = stream.ReadString(false);
    }
    // Gated on the full version, unlike the major gates above; a record from older data keeps the
    // default GUID.
    if (version >= 22003) rec->ObjectGuid = ReadGuid(stream);
    records_.push_back(std::move(rec));
  }
}

void TPwdBaseChangesLog::SaveToStream(TCryptStream& stream) const {
  stream.WriteValue<uint32_t>(static_cast<uint32_t>(records_.size()), false);
  for (const auto& rec : records_) {
    stream.WriteValue<double>(rec->Date, false);
    WriteGuid(stream, rec->UserGuid);
    stream.WriteValue<uint8_t>(rec->Action, false);
    WriteGuid(stream, rec->ItemGuid);
    WriteGuid(stream, rec->ParentGuid);
    stream.WriteValue<int32_t>(rec->FieldId, false);
    WriteSecret(stream, rec->GetOldValue());
    WriteSecret(stream, rec->GetNewValue());
    stream.WriteString(rec->UserName, false);
    WriteGuid(stream, rec->TransactionGuid);
    stream.WriteString(rec->ComputerName, false);
    stream.WriteString(rec->HostAddress, false);
    WriteGuid(stream, rec->ObjectGuid);
  }
}

void TPwdItem::AddChange(uint8_t action, int32_t fieldId, const std::string& oldValue,
                         const std::string& newValue, const TGuid* objectGuid) {
  // Runs even when nothing gets logged, and before transactionGuid_ is copied into the record.
  EnsureTransaction();
  if (!IsChangeLogged()) {
    return;
  }
  TPwdBase* base = GetBase();
  TPwdBaseChangeRec& rec = base->ChangesLog().Add();
  rec.TransactionGuid = transactionGuid_;
  rec.Date = Now();
  rec.ComputerName = ChangeLogComputerName;
  rec.HostAddress = ChangeLogHostAddress;
  base->GetUserGuid(rec.UserGuid);
  rec.UserName = base->LoginName();
  rec.Action = action;
  rec.ItemGuid = guid_;
  // An item without a parent leaves ParentGuid at its default.
  if (const TPwdFolder* parent = GetParent()) rec.ParentGuid = parent->Guid();
  rec.FieldId = fieldId;
  rec.SetOldValue(oldValue);
  rec.SetNewValue(newValue);
  if (objectGuid != nullptr) rec.ObjectGuid = *objectGuid;
}

}  // namespace pelorin
