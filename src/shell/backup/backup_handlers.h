#pragma once

namespace pelorin::shell {

struct MainFormHandlers;

// "Backup...", "Restore..." and "Repair".
void InstallBackupHandlers(MainFormHandlers& h);

}  // namespace pelorin::shell
