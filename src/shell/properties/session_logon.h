#pragma once

#include <string>
#include <vector>

#include "platform/memory/secure_buffer.h"
#include "platform/system/guid.h"

namespace pelorin {
class TPwdBase;
}

namespace pelorin::shell {

// The logon of a database's session: the logged-on user or group and the groups it logged on
// through, the names shown and written into change records, and the logon password. A close
// and a re-open of the database (moving its file) log the first user on; putting this back
// keeps the session it was, an operating-system account or group among them.
struct SessionLogon {
  std::vector<TGuid> session_guids;
  std::string user_name;
  std::string login_name;
  SecureBuffer login_password;
};

[[nodiscard]] SessionLogon CaptureLogon(const TPwdBase& db);
// Logs the same session on again with the rights the users list gives now. When its user or
// group is no longer among the users (or one of its groups is gone), the first user is logged
// on instead. The undo list is kept.
void RestoreLogon(TPwdBase& db, const SessionLogon& logon);

}  // namespace pelorin::shell
