#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/date_time.h"
#include "platform/guid.h"
#include "platform/secure_buffer.h"

namespace pelorin {

class TPwdBase;

// Name and address of this computer, written into every change record; set once at start.
extern std::string ChangeLogComputerName;
extern std::string ChangeLogHostAddress;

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

  void SetOldValue(const std::string& value);
  void SetNewValue(const std::string& value);
  SecureBuffer GetOldValue() const;
  SecureBuffer GetNewValue() const;

 private:
  std::string oldValue_;  // protected form
  std::string newValue_;
};

// The database's change log: records in the order they were made.
//
// Minimal form for the item tree: the records and their list. Its stream layout, the log
// window and the merge of logs come with the change log and undo.
class TPwdBaseChangesLog {
 public:
  explicit TPwdBaseChangesLog(TPwdBase* base) : base_(base) {}
  TPwdBase* Base() const { return base_; }

  TPwdBaseChangeRec& Add();
  int32_t Count() const { return static_cast<int32_t>(records_.size()); }
  TPwdBaseChangeRec& GetItem(int32_t index) const;
  void Delete(int32_t index);
  void Clear() { records_.clear(); }

 private:
  TPwdBase* base_;
  std::vector<std::unique_ptr<TPwdBaseChangeRec>> records_;
};

}  // namespace pelorin
