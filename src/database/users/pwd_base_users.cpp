#include <vector>

#include "database/engine_callbacks.h"
#include "database/file/pwd_base.h"
#include "database/users/pwd_users.h"

namespace pelorin {

void TPwdBase::SetSessionGroups(const std::vector<TGuid>& guids, bool append) {
  // Every GUID must name an entry of the users list; a logon never follows an unknown one.
  std::vector<const TPwdBaseUser*> entries;
  entries.reserve(guids.size());
  for (const TGuid& guid : guids) {
    const TPwdBaseUser* entry = users_.FindByGuid(guid);
    if (entry == nullptr) RaiseAccessDenied();
    entries.push_back(entry);
  }
  if (!append) {
    sessionRights_ = "-";
    sessionGuids_.clear();
  } else if (sessionGuids_.empty() && !entries.empty()) {
    sessionGuids_.push_back(TGuid{});  // the session of nobody is [null]: they follow it
  }
  for (const TPwdBaseUser* entry : entries) {
    sessionGuids_.push_back(entry->Guid());
    sessionRights_ = MergeRights(sessionRights_, entry->GetRights());
  }
  // No GUIDs leave the session of nobody ([null]).
}

}  // namespace pelorin
