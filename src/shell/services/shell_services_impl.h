#pragma once

#include "gui/services/shell_services.h"

namespace pelorin::shell {

// What the shell offers the other folders through the service registry: the list of databases,
// saving and closing them, the options applied to the main window, the lock of shared
// databases and the options the record window reads. Operations not overridden here keep the
// registry's "not there" bodies.
class ShellServicesImpl : public gui::ShellServices {
 public:
  std::vector<TPwdBase*> DatabaseList() override;
  void CloseAllDatabases() override;
  void ApplySettings() override;
  std::string BackupFolder() override;
  gui::ImageList* AppImages() override;
  gui::Form* MainForm() override;
  bool LockDatabase(TPwdBase& database, int32_t seconds, bool force) override;
  void UnlockDatabase(TPwdBase& database, bool force) override;
  bool ReloadIfChangedByOthers(TPwdBase& database) override;
  bool DefShowPassword() override;
  bool DefExpTimeEnabled() override;
  int32_t DefExpTime() override;
};

}  // namespace pelorin::shell
