#pragma once

namespace pelorin::shell {

// Service command 1: looks for the databases again and reports the records that have expired.
void RefreshDatabasesAndReportExpired();

}  // namespace pelorin::shell
