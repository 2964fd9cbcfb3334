// The browser detection, the integration installers and autorun as the shell and the options
// dialog call them.
#include "integration/autorun/autorun.h"
#include "integration/browsers/browser_detection.h"
#include "integration/browsers/mozilla_extension.h"
#include "integration/integration_services_impl.h"

namespace pelorin {

std::vector<gui::IntegrationServices::Browser> IntegrationServicesImpl::DetectBrowsers() {
  return browsers::DetectBrowsers();
}

void IntegrationServicesImpl::ApplyBrowserIntegration(const std::vector<Browser>& list,
                                                      bool ignore_delete_errors) {
  browsers::ApplyBrowserIntegration(list, ignore_delete_errors ? browsers::DeleteErrors::kIgnore
                                                               : browsers::DeleteErrors::kReport);
}

std::optional<std::string> IntegrationServicesImpl::AutorunEntry() {
  return autorun::AutorunEntry();
}

void IntegrationServicesImpl::SetAutorun(int hook_mode, int check_mode, bool keep_local) {
  // The hook calls go to this object, whose hook glue may be that of the hook library.
  autorun::SetAutorun(*this, hook_mode, check_mode, keep_local);
}

void IntegrationServicesImpl::InstallBrowserIntegration(bool install) {
  autorun::InstallBrowserIntegration(*this, install);
}

void IntegrationServicesImpl::UpdateBrowserIntegration() {
  autorun::UpdateBrowserIntegration(*this);
}

}  // namespace pelorin
