#include "database/change_log.h"

#include <string>

#include "crypto/exception.h"
#include "database/protected_string.h"
#include "database/pwd_base.h"
#include "database/pwd_folder.h"
#include "database/pwd_item.h"

namespace pelorin {

std::string ChangeLogComputerName;
std::string ChangeLogHostAddress;

void TPwdBaseChangeRec::SetOldValue(const std::string& value) { oldValue_ = ProtectString(value); }

void TPwdBaseChangeRec::SetNewValue(const std::string& value) { newValue_ = ProtectString(value); }

SecureBuffer TPwdBaseChangeRec::GetOldValue() const { return UnprotectString(oldValue_); }

SecureBuffer TPwdBaseChangeRec::GetNewValue() const { return UnprotectString(newValue_); }

TPwdBaseChangeRec& TPwdBaseChangesLog::Add() {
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
  GetItem(index);
  records_.erase(records_.begin() + index);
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
  rec.ComputerName = ChangeLogComputerName;
  rec.HostAddress = ChangeLogHostAddress;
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
