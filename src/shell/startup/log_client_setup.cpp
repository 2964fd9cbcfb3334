#include "shell/startup/log_client_setup.h"

#include "database/file/log_client_link.h"
#include "gui/gui_thread.h"
#include "logclient/action_log_client.h"

namespace pelorin::shell {

void GuiOwnerThreadLink::Post(std::function<void()> task) { gui::RunOnGuiThread(std::move(task)); }

bool GuiOwnerThreadLink::PumpMessages(bool paint_only) {
  return gui::PumpPendingMessages(paint_only);
}

void InstallActionLogClient(std::function<bool()> main_window_exists) {
  TLogClientSettings& settings = LogClientSettings();
  settings.owner_link = std::make_shared<GuiOwnerThreadLink>();
  settings.main_window_exists = std::move(main_window_exists);
  // The logon and database-properties dialogs join here once they exist; until then the error
  // dialog offers Retry and Cancel only.
  InstallLogClient();
}

void UninstallActionLogClient() {
  TLogClientSettings& settings = LogClientSettings();
  settings.owner_link.reset();
  settings.main_window_exists = nullptr;
  settings.login_dialog = nullptr;
  settings.database_properties = nullptr;
  LogUserActionProc = nullptr;
}

}  // namespace pelorin::shell
