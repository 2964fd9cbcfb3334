#pragma once

#include <functional>

namespace pelorin {
class TPwdBase;
}

namespace pelorin::shell {

// The logon steps that OpenDatabase runs after the password opened a database: the logon dialog
// and the automatic logon of the program's account (LoginDialog and AutoLogin unless replaced,
// e.g. by a test that scripts the outcome).
struct OpeningLogon {
  std::function<bool(TPwdBase& db, bool log_action)> login_dialog;
  std::function<bool(TPwdBase& db)> auto_login;
};
// The calls of the run (a test may put its own); the opening calls them on the GUI thread, the
// only one that may touch them.
OpeningLogon& OpeningLogonCalls();

}  // namespace pelorin::shell
