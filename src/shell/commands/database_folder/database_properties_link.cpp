/*
 * Holds the one shared dialog function, which stays empty until a caller assigns it.
 */
#include "shell/commands/database_folder/database_properties_link.h"

namespace pelorin::shell {

DatabasePropertiesFunction& DatabasePropertiesProc() {
  static DatabasePropertiesFunction proc;
  return proc;
}

}  // namespace pelorin::shell
