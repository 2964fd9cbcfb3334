#include "shell/startup/service_commands.h"

namespace pelorin::shell {

// The discovery of databases and the report of expired records join here once they exist; the
// command has nothing to refresh until then.
void RefreshDatabasesAndReportExpired() {}

}  // namespace pelorin::shell
