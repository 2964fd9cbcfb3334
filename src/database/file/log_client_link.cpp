/*
 * Passes a user action to the logging hook; with logging switched off it returns true, so false
 * means that a wanted entry was not logged.
 */
#include "database/file/log_client_link.h"

#include "database/file/pwd_base.h"

namespace pelorin {

bool LogUserAction(TPwdBase& database, int32_t action, const TGuid* itemGuid, int32_t fieldId,
                   const TGuid* userGuid, const std::string* sid, const std::string& details) {
  if (!database.LogUserActions()) return true;
  const TLogUserActionProc& log = EngineRunState().LogUserActionProc;
  if (!log) return false;
  return log(database, action, itemGuid, fieldId, userGuid, sid, details);
}

}  // namespace pelorin
