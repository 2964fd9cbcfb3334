#include "database/changes/change_log.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "crypto/exception.h"
#include "crypto/secure_wipe.h"
#include "database/engine_callbacks.h"
#include "database/file/pwd_base.h"
#include "database/items/pwd_folder.h"
#include "database/items/pwd_item.h"
#include "database/streams/crypt_stream.h"
#include "database/streams/crypt_stream_guid.h"
#include "database/streams/protected_string.h"
#include "database/streams/value_protector.h"

namespace pelorin {

void TPwdBaseChangeRec::SetOldValue(std::string_view value) { oldValue_ = ProtectString(value); }

void TPwdBaseChangeRec::SetNewValue(std::string_view value) { newValue_ = ProtectString(value); }

SecureBuffer TPwdBaseChangeRec::GetOldValue() const { return UnprotectString(oldValue_); }

SecureBuffer TPwdBaseChangeRec::GetNewValue() const { return UnprotectString(newValue_); }

TPwdBaseChangeRec& TPwdBaseChangesLog::Add() {
  records_.push_back(std::make_unique<TPwdBaseChangeRec>());
  return *records_.back();
}

void TPwdBaseChangesLog::Insert(int32_t index, std::unique_ptr<TPwdBaseChangeRec> record) {
  if (index < 0 || index > Count()) {
    throw Exception("List index out of bounds (" + std::to_string(index) + ")");
  }
  records_.insert(records_.begin() + index, std::move(record));
}

void TPwdBaseChangesLog::Reserve(int32_t count) {
  if (count > 0) records_.reserve(static_cast<size_t>(count));
}

std::vector<std::unique_ptr<TPwdBaseChangeRec>> TPwdBaseChangesLog::Detach(int32_t index) {
  index = std::clamp(index, 0, Count());
  std::vector<std::unique_ptr<TPwdBaseChangeRec>> tail;
  tail.reserve(records_.size() - static_cast<size_t>(index));
  for (auto it = records_.begin() + index; it != records_.end(); ++it)
    tail.push_back(std::move(*it));
  records_.resize(static_cast<size_t>(index));
  return tail;
}

TPwdBaseChangeRec& TPwdBaseChangesLog::GetItem(int32_t index) const {
  if (index < 0 || index >= Count()) {
    throw Exception("List index out of bounds (" + std::to_string(index) + ")");
  }
  return *records_[static_cast<size_t>(index)];
}

void TPwdBaseChangesLog::Delete(int32_t index) {
  GetItem(index);
  records_.erase(records_.begin() + index);
}

void TPwdBaseChangesLog::Remove(const TPwdBaseChangeRec* record) {
  const auto it = std::find_if(records_.begin(), records_.end(),
                               [&](const auto& r) { return r.get() == record; });
  if (it != records_.end()) records_.erase(it);
}

int32_t TPwdBaseChangesLog::RemoveAll(std::span<const TPwdBaseChangeRec* const> records) {
  std::vector<const TPwdBaseChangeRec*> sorted(records.begin(), records.end());
  std::sort(sorted.begin(), sorted.end());
  const size_t before = records_.size();
  std::erase_if(records_, [&sorted](const std::unique_ptr<TPwdBaseChangeRec>& r) {
    return std::binary_search(sorted.begin(), sorted.end(), r.get());
  });
  return static_cast<int32_t>(before - records_.size());
}

void TPwdBaseChangesLog::RemoveLastTransaction(const TGuid& transactionGuid) {
  bool found = false;
  for (size_t i = records_.size(); i-- > 0;) {
    if (records_[i]->TransactionGuid == transactionGuid) {
      found = true;
      records_.erase(records_.begin() + static_cast<std::ptrdiff_t>(i));
    } else if (found) {
      break;
    }
  }
}

void TPwdBaseChangesLog::LoadFromStream(TCryptStream& stream) {
  const uint32_t count = stream.ReadValue<uint32_t>(false);
  LoadRecords(stream, count);
}

void TPwdBaseChangesLog::LoadRecords(TCryptStream& stream, uint32_t count) {
  records_.clear();
  const uint16_t major = base_ != nullptr ? base_->VersionMajor() : kPwdBaseVersionMajor;
  const uint16_t version = base_ != nullptr ? base_->Version() : kPwdBaseVersion;
  // The values are copied in clear into their records and handed to a protector, which
  // protects them on a few worker threads while the log is read on (a large log), or on this
  // thread at its end (a small one). The records do not move once made, so the values stay
  // where they were handed over.
  TValueProtector protector;
  // Read straight into the record: no other copy of the clear value is made.
  auto takeValue = [&](std::string& into) {
    stream.ReadString(into, false);
    protector.Add(into.data(), into.size());
  };
  // The log holds complete records only: one that fails half-way is dropped again.
  bool partial = false;
  try {
    // Every record reads at least 57 bytes, so a damaged count ends at the end of the data.
    for (uint32_t i = 0; i < count; ++i) {
      records_.push_back(std::make_unique<TPwdBaseChangeRec>());
      partial = true;
      TPwdBaseChangeRec* rec = records_.back().get();
      // The fixed head in one read: date, user GUID, action, item and parent GUID, field id
      // (one unsigned byte below major 213).
      uint8_t head[8 + 16 + 1 + 16 + 16 + 4];
      const size_t headSize = major >= 213 ? sizeof(head) : sizeof(head) - 3;
      stream.ReadData(head, static_cast<int32_t>(headSize), false);
      std::memcpy(&rec->Date, head, 8);
      std::memcpy(rec->UserGuid.bytes.data(), head + 8, 16);
      rec->Action = head[24];
      std::memcpy(rec->ItemGuid.bytes.data(), head + 25, 16);
      std::memcpy(rec->ParentGuid.bytes.data(), head + 41, 16);
      if (major >= 213) {
        std::memcpy(&rec->FieldId, head + 57, 4);
      } else {
        rec->FieldId = head[57];
      }
      takeValue(rec->oldValue_);
      takeValue(rec->newValue_);
      if (major >= 196) stream.ReadString(rec->UserName, false);
      if (major >= 198) rec->TransactionGuid = ReadGuid(stream);
      if (major >= 216) {
        stream.ReadString(rec->ComputerName, false);
        stream.ReadString(rec->HostAddress, false);
      }
      if (version >= 22003) rec->ObjectGuid = ReadGuid(stream);
      partial = false;
    }
  } catch (...) {
    // What was handed over is protected first (the workers let go of it); a record read
    // half-way may then still hold a clear value, whole or in part, that was not handed over.
    protector.Finish();
    if (partial) {
      TPwdBaseChangeRec& rec = *records_.back();
      SecureZero(rec.oldValue_.data(), rec.oldValue_.size());
      SecureZero(rec.newValue_.data(), rec.newValue_.size());
      records_.pop_back();
    }
    throw;
  }
  protector.Finish();
}

void TPwdBaseChangesLog::SaveToStream(TCryptStream& stream) const {
  stream.WriteValue<uint32_t>(static_cast<uint32_t>(records_.size()), false);
  // The values of a batch of records are copied into one wiped buffer and unprotected there
  // together (many short values run side by side through the memory cipher).
  constexpr size_t kBatch = 128;
  SecureBuffer clear;
  std::array<MemPiece, 2 * kBatch> pieces;
  std::array<std::string_view, 2 * kBatch> values;
  for (size_t first = 0; first < records_.size(); first += kBatch) {
    const size_t last = std::min(records_.size(), first + kBatch);
    size_t total = 0;
    for (size_t r = first; r < last; ++r) {
      total += records_[r]->oldValue_.size() + records_[r]->newValue_.size();
    }
    clear.resize(total);
    size_t at = 0;
    size_t count = 0;
    auto stage = [&](const std::string& value, size_t slot) {
      uint8_t* to = clear.data() + at;
      if (!value.empty()) {
        std::memcpy(to, value.data(), value.size());
        pieces[count++] = MemPiece{to, value.size()};
      }
      values[slot] = std::string_view(reinterpret_cast<const char*>(to), value.size());
      at += value.size();
    };
    for (size_t r = first; r < last; ++r) {
      stage(records_[r]->oldValue_, 2 * (r - first));
      stage(records_[r]->newValue_, 2 * (r - first) + 1);
    }
    MemDecryptMany(std::span<const MemPiece>(pieces.data(), count));
    for (size_t r = first; r < last; ++r) {
      const TPwdBaseChangeRec& rec = *records_[r];
      // The fixed head in one write: date, user GUID, action, item and parent GUID, field id.
      uint8_t head[8 + 16 + 1 + 16 + 16 + 4];
      std::memcpy(head, &rec.Date, 8);
      std::memcpy(head + 8, rec.UserGuid.bytes.data(), 16);
      head[24] = rec.Action;
      std::memcpy(head + 25, rec.ItemGuid.bytes.data(), 16);
      std::memcpy(head + 41, rec.ParentGuid.bytes.data(), 16);
      std::memcpy(head + 57, &rec.FieldId, 4);
      stream.WriteData(head, static_cast<int32_t>(sizeof(head)), false);
      stream.WriteString(values[2 * (r - first)], false);
      stream.WriteString(values[2 * (r - first) + 1], false);
      stream.WriteString(rec.UserName, false);
      WriteGuid(stream, rec.TransactionGuid);
      stream.WriteString(rec.ComputerName, false);
      stream.WriteString(rec.HostAddress, false);
      WriteGuid(stream, rec.ObjectGuid);
    }
  }
}

void TPwdItem::AddChange(uint8_t action, int32_t fieldId, const std::string& oldValue,
                         const std::string& newValue, const TGuid* objectGuid) {
  EnsureTransaction();
  if (!IsChangeLogged()) {
    return;
  }
  TPwdBase* base = GetBase();
  TPwdBaseChangeRec& rec = base->ChangesLog().Add();
  rec.TransactionGuid = transactionGuid_;
  rec.Date = Now();
  rec.ComputerName = EngineRunState().ChangeLogComputerName;
  rec.HostAddress = EngineRunState().ChangeLogHostAddress;
  base->GetUserGuid(rec.UserGuid);
  rec.UserName = base->LoginName();
  rec.Action = action;
  rec.ItemGuid = guid_;
  if (const TPwdFolder* parent = GetParent()) rec.ParentGuid = parent->Guid();
  rec.FieldId = fieldId;
  rec.SetOldValue(oldValue);
  rec.SetNewValue(newValue);
  if (objectGuid != nullptr) rec.ObjectGuid = *objectGuid;
}

}  // namespace pelorin
