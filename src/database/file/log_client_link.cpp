#include "database/file/log_client_link.h"

#include "database/file/pwd_base.h"

namespace pelorin {

TLogUserActionProc LogUserActionProc;

bool LogUserAction(TPwdBase& database, int32_t action, const TGuid* itemGuid, int32_t fieldId,
                   const TGuid* userGuid, const std::string* sid, const std::string& details) {
  if (!database.LogUserActions()) return true;
  if (!LogUserActionProc) return false;
  return LogUserActionProc(database, action, itemGuid, fieldId, userGuid, sid, details);
}

}  // namespace pelorin
