#pragma once

#include <cstdint>
#include <string>

#include "database/engine_callbacks.h"
#include "platform/system/guid.h"

namespace pelorin {

class TPwdBase;

// What the engine knows of the action-log client, which lives above it: the connection object
// a database keeps while it is connected (freed when the database closes; its destructor ends
// the connection), the action codes the engine and the shell send, and the hook through which
// they send them (EngineRunState().LogUserActionProc, database/engine_callbacks.h).
class TPwdLogClient {
 public:
  virtual ~TPwdLogClient() = default;
};

// Action codes. The text of code c is entry c + 2 of the action names.
inline constexpr int32_t kLogActionDatabaseOpened = 3;
inline constexpr int32_t kLogActionUserLoggedOn = 5;
inline constexpr int32_t kLogActionPasswordCopied = 7;
inline constexpr int32_t kLogActionPrinting = 8;
inline constexpr int32_t kLogActionExport = 9;
inline constexpr int32_t ActionNameIndex(int32_t action) { return action + 2; }

// True at once when the database does not log user actions. Otherwise the hook's answer; with
// no hook installed the action cannot be logged and the answer is false, so that an action that
// may only go on when it was logged (printing) does not go on.
[[nodiscard]] bool LogUserAction(TPwdBase& database, int32_t action,
                                 const TGuid* itemGuid = nullptr, int32_t fieldId = -1,
                                 const TGuid* userGuid = nullptr, const std::string* sid = nullptr,
                                 const std::string& details = {});

}  // namespace pelorin
