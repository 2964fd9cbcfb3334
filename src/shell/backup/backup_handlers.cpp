/*
 * Assigns the backup, restore and repair functions to their slots in the command table, replacing
 * any handler set there before instead of wrapping it.
 */
#include "shell/backup/backup_handlers.h"

#include "shell/backup/backup_restore.h"
#include "shell/backup/repair_command.h"
#include "shell/mainwindow/main_form_handlers.h"

namespace pelorin::shell {

void InstallBackupHandlers(MainFormHandlers& h) {
  h.commands[static_cast<size_t>(Command::kBackup)] = BackupDatabase;
  h.commands[static_cast<size_t>(Command::kRestore)] = RestoreDatabase;
  h.commands[static_cast<size_t>(Command::kRepair)] = RepairCommand;
}

}  // namespace pelorin::shell
