#pragma once

#include <functional>

namespace pelorin {
class TPwdBase;
}

namespace pelorin::shell {

// Runs the database properties dialog for one database and applies what the user changed
// (name, password, ciphers, file name and location, users ...); true on OK. For a new database
// the dialog gives it its file name and password. The workspace sets it when the program
// starts; empty means the dialog is not there and the commands that need it do nothing. Set
// and called on the GUI thread, the only one that may touch it.
using DatabasePropertiesFunction = std::function<bool(TPwdBase& database, int page)>;
DatabasePropertiesFunction& DatabasePropertiesProc();

}  // namespace pelorin::shell
