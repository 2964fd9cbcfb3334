#pragma once

#include "gui/services/shell_services.h"

namespace pelorin::shell {

// What the shell offers the editors, the integration and the reports: the databases, the main
// window, locking and reloading shared databases, rights and the shared tables. The program's
// start puts one in the service registry for the whole run.
class ShellServicesImpl : public gui::ShellServices {
 public:
  std::vector<TPwdBase*> DatabaseList() override;
  std::string BackupFolder() override;
  gui::ImageList* AppImages() override;
  gui::Form* MainForm() override;
  bool LockDatabase(TPwdBase& database, int32_t seconds, bool force) override;
  void UnlockDatabase(TPwdBase& database, bool force) override;
  bool ReloadIfChangedByOthers(TPwdBase& database) override;
  bool RebuildTreeAndList(bool keep_list_selection, bool rescan, bool expand,
                          bool only_if_changed) override;
  bool CurrentUserHasRight(const std::string& rights, TPwdBase* database) override;
  void UserNameFromGuid(TPwdBase& database, const std::string& text, std::string& name) override;
  const std::vector<std::string>& ActionNames() override;
  void SaveIfModified(TPwdBase& database) override;
  void LocateItem(TPwdBase& database, TPwdItem& item) override;
  gui::ImageList* ToolbarImages16() override;
};

}  // namespace pelorin::shell
