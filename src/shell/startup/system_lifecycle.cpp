// The work of each start-up and shut-down step as the program does it.
#include <string>

#include "crypto/ranrot.h"
#include "database/changes/change_log.h"
#include "database/engine_callbacks.h"
#include "database/streams/crypt_algorithms.h"
#include "gui/application/wait_cursor.h"
#include "gui/dialogs/message_box.h"
#include "gui/drawing/file_type_icons.h"
#include "gui/drawing/interface_font.h"
#include "gui/languages/language_manager.h"
#include "gui/languages/resource_strings.h"
#include "gui/printing/printer.h"
#include "logclient/action_log_client.h"
#include "platform/accounts/accounts_sid_cache.h"
#include "platform/program/program_paths.h"
#include "platform/settings/database_locations.h"
#include "platform/settings/settings_store.h"
#include "platform/system/random.h"
#include "shell/databases/database_discovery.h"
#include "shell/program/app_globals.h"
#include "shell/program/integration.h"
#include "shell/startup/app_lifecycle.h"
#include "shell/startup/installer_options.h"
#include "shell/startup/local_host.h"
#include "shell/startup/log_client_setup.h"
#include "shell/startup/main_window_query.h"

namespace pelorin::shell {

namespace {

class SystemSteps final : public AppLifecycle {
 public:
  void SetEngineCallbacks() override {
    EngineRunState().BeginWaitProc = [] { BeginBusy(); };
    EngineRunState().EndWaitProc = [] { EndBusy(); };
    EngineRunState().MsgBoxProc = [](const std::string& text, uint32_t flags) {
      return MsgBox(text, flags);
    };
    // The engine's default field and section names in the interface language.
    EngineRunState().ResStringProc = [](std::string_view english) {
      return LoadResString(english);
    };
  }
  void SetDefaultProgramPath() override {
    if (ProgramPath().empty()) SetProgramPath(ModuleFileName());
  }
  void MakeAppSettings() override { CreateAppSettings(); }
  void MakeTables() override { MakeRightsAndActionTables(); }
  void MakeAppImages() override { shell::MakeAppImages(); }
  // The slow folders, the database list and the SID cache start empty; the first two are made
  // with the discovery of databases.
  void MakeFolderLists() override { DatabaseFolders().clear(); }
  void LoadDatabaseFolders() override { pelorin::LoadDatabaseFolders(); }
  void SetBackupFolder() override {
    const auto& folders = DatabaseFolders();
    shell::SetBackupFolder(folders.empty() ? std::string() : folders.front().path + "/Backup");
  }
  void ApplyInterfaceFont() override { pelorin::ApplyInterfaceFont(); }

  void InstallLogClient() override { InstallActionLogClient(&MainWindowHasTree); }
  // Window messages of this system need no filter between privilege levels.
  void AllowAppMessages() override {}
  // The engine asks the program's cache directly (SidToNameCached); nothing to store.
  void SetSidToNameProc() override {}
  void ChooseLanguage() override { ChooseInterfaceLanguage(); }
  void SetLocalHost() override {
    shell::SetLocalHost(ComputerName(), GetLocalIpAddress());
    EngineRunState().ChangeLogComputerName = LocalComputerName();
    EngineRunState().ChangeLogHostAddress = LocalIpAddress();
  }
  // The shared generator is seeded from the kernel's generator, not from the clock.
  void SeedRandom() override { RanrotSeed(RandomUint32()); }
  void SetReportsFolder() override { shell::SetReportsFolder(ProgramFolder() + "/Reports/"); }
  void ApplyInstallerOptions() override { shell::ApplyInstallerOptions(); }
  void CleanUpAutorun() override { shell::CleanUpAutorun(); }
  void StartHook() override { static_cast<void>(Integration().StartHook()); }

  // Made with the discovery of databases, the administrator file and the database list.
  void CloseChangeNotifications() override {}
  void FreeSlowFolders() override {}
  void FreeAppImages() override { shell::FreeAppImages(); }
  // The databases stay for the windows that refer to them; their connections to the action-log
  // server end here, so that each listener thread is gone before the TLS library cleans up at
  // exit (a thread that outlives it leaves its error state behind).
  void FreeDatabaseList() override {
    for (const std::unique_ptr<TPwdBase>& database : DatabaseList()) {
      if (database) FreeLogClient(*database);
    }
  }
  void FreeAppSettings() override { pelorin::FreeAppSettings(); }
  // The registry object holds no open state between calls.
  void FreeAppRegistry() override {}
  void FreeDatabaseFolders() override { DatabaseFolders().clear(); }
  void FreeCryptAlgorithms() override { pelorin::FreeCryptAlgorithms(); }
  void FreeAdminIni() override {}
  void FreeSidNameCache() override { ClearSidNameCache(); }
  void ClearTextGlobals() override {
    shell::ClearTextGlobals();
    EngineRunState().ChangeLogComputerName.clear();
    EngineRunState().ChangeLogHostAddress.clear();
  }
  void FreeFileTypeIcons() override { pelorin::FreeFileTypeIcons(); }
  void FreeHelpFile() override { SetHelpHandler(nullptr); }

  void StopHook() override { Integration().StopHook(); }
  // The window icons belong to the windows; there is no separate icon handle to free.
  void FreeSmallAppIcon() override {}
  void FreeSharedPrinter() override { gui::FreeAppPrinter(); }
  void FreeLanguage() override { FreeInterfaceLanguage(); }
  void UninstallLogClient() override { UninstallActionLogClient(); }
};

}  // namespace

AppLifecycle& SystemLifecycle() {
  static SystemSteps steps;
  return steps;
}

}  // namespace pelorin::shell
