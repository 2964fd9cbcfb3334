#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/memory/secure_buffer.h"
#include "platform/system/guid.h"
#include "platform/text_time/date_time.h"

namespace pelorin {

class TCryptStream;
class TPwdBase;

// One change of the database's content: who changed what, when, with the old and new value
// (kept protected in memory), grouped by the item's change transaction.
class TPwdBaseChangeRec {
 public:
  int32_t FieldId = 0;  // a field id, or one of the kChange... codes
  uint8_t Stripe = 0;
  std::string UserName;  // the session's logon identity (raw SID), empty for a database user
  TDateTime Date = 0;
  TGuid ParentGuid{};
  TGuid UserGuid{};
  TGuid ItemGuid{};
  uint8_t Action = 0;
  TGuid TransactionGuid{};
  std::string HostAddress;
  std::string ComputerName;
  TGuid ObjectGuid{};

  // The display band (0 or 1) of the change-log window; not stored.
  void SetStripe(uint8_t value) { Stripe = value; }
  void SetOldValue(std::string_view value);
  void SetNewValue(std::string_view value);
  SecureBuffer GetOldValue() const;
  SecureBuffer GetNewValue() const;

 private:
  friend class TPwdBaseChangesLog;  // loading protects many values at once
  std::string oldValue_;            // protected form
  std::string newValue_;
};

// The database's change log: records in the order they were made. It has no size limit: it
// grows with the file and is emptied only by loading one. Its values (former passwords among
// them) stay protected in memory and are never traced.
class TPwdBaseChangesLog {
 public:
  explicit TPwdBaseChangesLog(TPwdBase* base) : base_(base) {}
  TPwdBase* Base() const { return base_; }

  TPwdBaseChangeRec& Add();
  // Places the record at index (Count(): at the end); the records from there on move back.
  void Insert(int32_t index, std::unique_ptr<TPwdBaseChangeRec> record);
  // Room for count records, so that inserting up to that many needs no memory.
  void Reserve(int32_t count);
  // Takes the records from index on out of the log, for placing many records among them at
  // once (merging); they are put back with Insert at the end.
  std::vector<std::unique_ptr<TPwdBaseChangeRec>> Detach(int32_t index);
  int32_t Count() const { return static_cast<int32_t>(records_.size()); }
  TPwdBaseChangeRec& GetItem(int32_t index) const;
  void Delete(int32_t index);
  // Deletes the record when it is in the log, else nothing.
  void Remove(const TPwdBaseChangeRec* record);
  // Deletes every listed record that is in the log, in one pass over the log; returns how many
  // went.
  int32_t RemoveAll(std::span<const TPwdBaseChangeRec* const> records);
  void Clear() { records_.clear(); }
  // Deletes the trailing run of the transaction's records: searching from the last record
  // backwards, non-matching records are skipped until the first match, and the search stops
  // at the first non-matching record after it.
  void RemoveLastTransaction(const TGuid& transactionGuid);

  // The change log row of the database body, gated on the database's VersionMajor and Version:
  // u32 count; per record the date, user GUID, action, item GUID, parent GUID, field id (one
  // unsigned byte below major 213), old and new value, user name (196), transaction GUID (198),
  // computer name and host address (216), object GUID (full 22003). The load empties the log
  // first and appends the records in file order; the writer writes every value.
  void LoadFromStream(TCryptStream& stream);
  // The same after the count, which the caller has read (a database that has not made its log
  // reads the count itself and makes the log only for records).
  void LoadRecords(TCryptStream& stream, uint32_t count);
  void SaveToStream(TCryptStream& stream) const;

 private:
  TPwdBase* base_;
  std::vector<std::unique_ptr<TPwdBaseChangeRec>> records_;
};

}  // namespace pelorin
