#pragma once

#include "gui/services/integration_services.h"

namespace pelorin {

// The integration's side of the service the shell and the editors call. Each group of
// operations is defined in the subfolder that builds it; an operation not overridden here keeps
// the base's answer for a program without the browser-side modules.
class IntegrationServicesImpl : public gui::IntegrationServices {
 public:
  // ---- Hook glue and watchdog ----
  // ---- end of the hook glue ----
  // ---- Web-form requests ----
  // ---- end of the web-form requests ----
  // ---- Database synchronisation and the mobile-device settings ----
  bool SynchronizeDatabases(TPwdBase& local, TPwdBase& remote, bool local_only,
                            bool silent) override;
  void RunSyncDialog(gui::Form* parent, TPwdBase& local) override;
  // ---- end of the synchronisation ----
  // ---- Browser detection and the integration installers, autorun ----
  // ---- end of the browser integration ----
  // ---- Install to a removable device ----
  void RunInstallWizard(gui::Form* parent, bool quick) override;
  // ---- end of the install to a removable device ----
};

}  // namespace pelorin
