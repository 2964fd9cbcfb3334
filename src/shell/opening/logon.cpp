#include "shell/opening/logon.h"

namespace pelorin::shell {

// Placeholder bodies until the logon is built: nobody logs on.
bool LoginDialog(TPwdBase&, bool) { return false; }
bool AutoLogin(TPwdBase&) { return false; }

}  // namespace pelorin::shell
