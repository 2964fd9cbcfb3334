#include "shell/startup/app_lifecycle.h"

#include <exception>
#include <string>

#include "gui/application/wait_cursor.h"
#include "gui/dialogs/message_box.h"

namespace pelorin::shell {

void InitGlobals(AppLifecycle& steps) {
  steps.SetEngineCallbacks();
  steps.SetDefaultProgramPath();
  steps.MakeAppSettings();
  steps.MakeTables();
  steps.MakeAppImages();
  steps.MakeFolderLists();
  steps.LoadDatabaseFolders();
  steps.SetBackupFolder();
  steps.ApplyInterfaceFont();
}

void FreeGlobals(AppLifecycle& steps) {
  // Notifications first, so no folder change arrives for a database being freed; the databases
  // before the settings store they may still write to.
  steps.CloseChangeNotifications();
  steps.FreeSlowFolders();
  steps.FreeAppImages();
  steps.FreeDatabaseList();
  steps.FreeAppSettings();
  steps.FreeAppRegistry();
  steps.FreeDatabaseFolders();
  steps.FreeCryptAlgorithms();
  steps.FreeAdminIni();
  steps.FreeSidNameCache();
  steps.ClearTextGlobals();
  steps.FreeFileTypeIcons();
  steps.FreeHelpFile();
}

void AppStartup(AppLifecycle& steps) {
  InitGlobals(steps);
  // Before anything that may open a database: logged actions need the client from here on.
  steps.InstallLogClient();
  steps.AllowAppMessages();
  steps.SetSidToNameProc();
  try {
    steps.ChooseLanguage();
  } catch (...) {
    ResetWait();
    ShowError(std::string(), std::current_exception());
  }
  steps.SetLocalHost();
  steps.SeedRandom();
  steps.SetReportsFolder();
  steps.ApplyInstallerOptions();
  steps.CleanUpAutorun();
  steps.StartHook();
}

void AppShutdown(AppLifecycle& steps) {
  FreeGlobals(steps);
  steps.StopHook();
  steps.FreeSmallAppIcon();
  steps.FreeSharedPrinter();
  steps.FreeLanguage();
  steps.UninstallLogClient();
}

}  // namespace pelorin::shell
