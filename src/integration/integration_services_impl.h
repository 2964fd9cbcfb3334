#pragma once

#include <memory>

#include "gui/services/integration_services.h"

namespace pelorin {

namespace hooks {
class HookGlue;
}  // namespace hooks

// The integration's side of the service the shell and the editors call. Each group of
// operations is defined in the subfolder that builds it; an operation not overridden here keeps
// the base's answer for a program without the browser-side modules.
class IntegrationServicesImpl : public gui::IntegrationServices {
 public:
  // Made and freed beside the hook glue (its subfolder).
  IntegrationServicesImpl();
  ~IntegrationServicesImpl() override;
  IntegrationServicesImpl(const IntegrationServicesImpl&) = delete;
  IntegrationServicesImpl& operator=(const IntegrationServicesImpl&) = delete;

  // ---- Hook glue and watchdog ----
  uint8_t HookState() const override;
  void SetHookState(uint8_t state) override;
  uint8_t StartHook() override;
  void StopHook() override;
  void RestartHook() override;
  bool TestHookAlive(uintptr_t window) override;
  std::unique_ptr<HookSharedData> OpenHookSharedData(bool create) override;
  uint8_t CallHookLibrary(bool install, const std::string& kind,
                          const std::string& parameter) override;
  bool IsFingerprintAgentRunning() override;
  void DiscardFormRequest() override;

 private:
  // The program's one hook glue, for the services' life.
  std::unique_ptr<hooks::HookGlue> hook_glue_;

 public:
  // ---- end of the hook glue ----
  // ---- Web-form requests ----
  bool HookRequestBusy() const override;
  bool HandleHookRequest(uint32_t request, bool quit_after) override;
  // ---- end of the web-form requests ----
  // ---- Database synchronisation and the mobile-device settings ----
  bool SynchronizeDatabases(TPwdBase& local, TPwdBase& remote, SyncDirection direction,
                            SyncReport report) override;
  void RunSyncDialog(gui::Form* parent, TPwdBase& local) override;
  // ---- end of the synchronisation ----
  // ---- Browser detection and the integration installers, autorun ----
  std::vector<Browser> DetectBrowsers() override;
  void ApplyBrowserIntegration(const std::vector<Browser>& browsers,
                               bool ignore_delete_errors) override;
  std::optional<std::string> AutorunEntry() override;
  void SetAutorun(int hook_mode, int check_mode, bool keep_local) override;
  void InstallBrowserIntegration(bool install) override;
  void UpdateBrowserIntegration() override;
  // ---- end of the browser integration ----
  // ---- Install to a removable device ----
  void RunInstallWizard(gui::Form* parent, bool quick) override;
  // ---- end of the install to a removable device ----
};

}  // namespace pelorin
