#include "shell/startup/log_client_setup.h"

#include "database/file/log_client_link.h"
#include "gui/application/gui_thread.h"
#include "gui/application/wait_cursor.h"
#include "gui/dialogs/message_box.h"
#include "logclient/action_log_client.h"
#include "shell/databases/logon.h"
#include "shell/properties/database_properties.h"

namespace pelorin::shell {

void GuiOwnerThreadLink::Post(std::function<void()> task) { gui::RunOnGuiThread(std::move(task)); }

bool GuiOwnerThreadLink::PumpMessages(bool paint_only) {
  return gui::PumpPendingMessages(paint_only);
}

void InstallActionLogClient(std::function<bool()> main_window_exists) {
  TLogClientSettings& settings = LogClientSettings();
  settings.owner_link = std::make_shared<GuiOwnerThreadLink>();
  settings.main_window_exists = std::move(main_window_exists);
  // The client's error box is the program's message box with the client's buttons, the first
  // one the default.
  settings.error_box = [](const std::string& text, const std::vector<TLogBoxButton>& buttons) {
    MsgBoxButtons described;
    for (const TLogBoxButton& button : buttons) {
      described.emplace_back(button.caption);
      described.emplace_back(described.size() == 1 ? button.id | kMsgBoxDefaultMark : button.id);
    }
    return MsgBoxEx(text, "", "", described, MB_ICONERROR, 0, "");
  };
  settings.reset_busy = [] { ResetBusy(); };
  settings.login_dialog = [](TPwdBase& database) { return LoginDialog(database, false); };
  // "Setup...": the database properties on the page that holds the log server's settings.
  constexpr int kActionLogPropertiesPage = 1;
  settings.database_properties = [](TPwdBase& database) {
    return DatabaseProperties(database, kActionLogPropertiesPage);
  };
  // The database-properties dialog joins here once it exists; until then the error dialog
  // offers Retry and Cancel only.
  InstallLogClient();
}

void UninstallActionLogClient() {
  TLogClientSettings& settings = LogClientSettings();
  settings.owner_link.reset();
  settings.main_window_exists = nullptr;
  settings.error_box = nullptr;
  settings.reset_busy = nullptr;
  settings.login_dialog = nullptr;
  settings.database_properties = nullptr;
  EngineRunState().LogUserActionProc = nullptr;
}

}  // namespace pelorin::shell
