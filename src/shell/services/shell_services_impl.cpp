#include "shell/services/shell_services_impl.h"

#include "database/file/pwd_base.h"
#include "shell/mainwindow/main_form.h"
#include "shell/saving/close_all.h"
#include "shell/saving/databases_workspace.h"
#include "shell/saving/shared_database_lock.h"
#include "shell/settings/app_options.h"
#include "shell/settings/apply_settings.h"
#include "shell/startup/app_globals.h"
#include "shell/workspace/database_discovery.h"

namespace pelorin::shell {

std::vector<TPwdBase*> ShellServicesImpl::DatabaseList() {
  std::vector<TPwdBase*> bases;
  for (const auto& db : shell::DatabaseList()) {
    bases.push_back(db.get());
  }
  return bases;
}

void ShellServicesImpl::CloseAllDatabases() { shell::CloseAllDatabases(); }

void ShellServicesImpl::ApplySettings() {
  if (shell::MainForm != nullptr) {
    shell::ApplySettings(*shell::MainForm);
  }
}

gui::ImageList* ShellServicesImpl::AppImages() {
  return GlobalsMade() ? &shell::AppImages() : nullptr;
}

gui::Form* ShellServicesImpl::MainForm() {
  return shell::MainForm != nullptr ? shell::MainForm->Form : nullptr;
}

std::string ShellServicesImpl::BackupFolder() { return shell::BackupFolder(); }

bool ShellServicesImpl::LockDatabase(TPwdBase& database, int32_t seconds, bool force) {
  return shell::LockDatabase(database, seconds, force);
}

void ShellServicesImpl::UnlockDatabase(TPwdBase& database, bool force) {
  shell::UnlockDatabase(database, force);
}

bool ShellServicesImpl::ReloadIfChangedByOthers(TPwdBase& database) {
  return ProgramWorkspace().ReloadIfChangedByOthers(database);
}

bool ShellServicesImpl::DefShowPassword() { return AppOptions().DefShowPassword; }
bool ShellServicesImpl::DefExpTimeEnabled() { return AppOptions().DefExpTimeEnabled; }
int32_t ShellServicesImpl::DefExpTime() { return AppOptions().DefExpTime; }

}  // namespace pelorin::shell
