#include "shell/commands/synchronize_command.h"

#include "database/file/pwd_base.h"
#include "gui/services/auto_refresh.h"
#include "gui/services/integration_services.h"
#include "gui/services/service_registry.h"
#include "shell/commands/database_folder/command_support.h"
#include "shell/mainwindow/main_form.h"
#include "shell/mainwindow/main_form_handlers.h"

namespace pelorin::shell {

void SynchronizeCommand(TMainForm& mf) {
  TPwdBase* db = CurrentDatabase(mf);
  if (db == nullptr || !db->IsOpen()) return;
  gui::IntegrationServices dummy;
  gui::IntegrationServices& integration =
      gui::Services().integration != nullptr ? *gui::Services().integration : dummy;
  // The dialog holds the database: no automatic refresh may replace it while it is up.
  AutoRefreshHold hold;
  integration.RunSyncDialog(mf.Ui().Form, *db);
}

}  // namespace pelorin::shell
