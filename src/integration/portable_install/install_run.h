#pragma once

#include <string>
#include <vector>

#include "integration/portable_install/install_file_list.h"
#include "integration/portable_install/install_options.h"

namespace pelorin {

class TPwdBase;

// One install, as the wizard's last page runs it.
struct InstallRequest {
  InstallOptions options;
  ProgramFiles program;
  // The ticked databases, in list order.
  std::vector<TPwdBase*> databases;
  // Whether the wizard showed "Allow offline access for current user" (some database of the
  // list has an operating-system account as a user).
  bool offline_box_visible = false;
  // A quick install: silent synchronisation and no overwrite question. Cleared for the rest of
  // the run when a synchronisation fails.
  bool quick = false;
  // Filled by the run: what the summary says besides success (a database installed under
  // another file name, as the device's file of that name holds another database).
  std::vector<std::string> notes;
};

// Copies the program files, the chosen databases and writes "Pelorin.ini" into the target
// folder (made when missing; the drive itself must be there). A database file on the device is
// overwritten only by the same database (the same GUID); beside another one the database goes
// under the next free file name, with a note. Returns the names of the
// databases handled, declined overwrites included. Errors are raised; what was copied before
// stays.
std::vector<std::string> RunInstall(InstallRequest& request);

// The offline user's name: the logged-on name followed by " (offline)".
std::string OfflineUserName(const std::string& user_name);

}  // namespace pelorin
