#pragma once

namespace pelorin::shell {

// The steps of the program's start-up and shut-down. AppStartup, AppShutdown, InitGlobals and
// FreeGlobals fix their order; SystemLifecycle() does the work of each step, and a test can put
// a recorder in its place. Steps whose objects later parts of the program make (the database
// list, the change notifications, the administrator file) are there already and do nothing
// until then.
class AppLifecycle {
 public:
  virtual ~AppLifecycle() = default;

  // InitGlobals.
  virtual void SetEngineCallbacks() = 0;  // wait cursor and message box for the engine
  virtual void SetDefaultProgramPath() = 0;
  virtual void MakeAppSettings() = 0;
  virtual void MakeTables() = 0;  // the rights and the change-log actions
  virtual void MakeAppImages() = 0;
  virtual void MakeFolderLists() = 0;  // slow folders, database folders and list, SID cache
  virtual void LoadDatabaseFolders() = 0;
  virtual void SetBackupFolder() = 0;
  virtual void ApplyInterfaceFont() = 0;

  // AppStartup after InitGlobals.
  virtual void InstallLogClient() = 0;
  virtual void AllowAppMessages() = 0;
  virtual void SetSidToNameProc() = 0;
  virtual void ChooseLanguage() = 0;
  virtual void SetLocalHost() = 0;  // computer name and address, also for the change log
  virtual void SeedRandom() = 0;
  virtual void SetReportsFolder() = 0;
  virtual void ApplyInstallerOptions() = 0;
  virtual void CleanUpAutorun() = 0;
  virtual void StartHook() = 0;

  // FreeGlobals.
  virtual void CloseChangeNotifications() = 0;
  virtual void FreeSlowFolders() = 0;
  virtual void FreeAppImages() = 0;
  virtual void FreeDatabaseList() = 0;
  virtual void FreeAppSettings() = 0;
  virtual void FreeAppRegistry() = 0;
  virtual void FreeDatabaseFolders() = 0;
  virtual void FreeCryptAlgorithms() = 0;
  virtual void FreeAdminIni() = 0;
  virtual void FreeSidNameCache() = 0;
  virtual void ClearTextGlobals() = 0;
  virtual void FreeFileTypeIcons() = 0;
  virtual void FreeHelpFile() = 0;

  // AppShutdown after FreeGlobals.
  virtual void StopHook() = 0;
  virtual void FreeSmallAppIcon() = 0;
  virtual void FreeSharedPrinter() = 0;
  virtual void FreeLanguage() = 0;
  virtual void UninstallLogClient() = 0;
};

// The steps as the program runs them, on the GUI thread.
AppLifecycle& SystemLifecycle();

// Prepares everything the program needs before any window exists, in this order: the globals,
// the action-log client, the message filter, the SID callback, the interface language (an error
// there is shown and start-up goes on), the computer's name and address, the random generator,
// the reports folder, the installer's options, the autorun clean-up and, last, the hook.
void AppStartup(AppLifecycle& steps = SystemLifecycle());
// Undoes it: the globals, the hook, the icons, the printer, the language, the log client.
void AppShutdown(AppLifecycle& steps = SystemLifecycle());

// Called only by AppStartup and AppShutdown.
void InitGlobals(AppLifecycle& steps);
void FreeGlobals(AppLifecycle& steps);

}  // namespace pelorin::shell
