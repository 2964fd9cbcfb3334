/*
 * Forwards the install command to RunInstallWizardForm, leaving the drive source at its default.
 */
#include "integration/integration_services_impl.h"
#include "integration/portable_install/install_wizard.h"

namespace pelorin {

void IntegrationServicesImpl::RunInstallWizard(gui::Form* parent, bool quick) {
  RunInstallWizardForm(parent, quick);
}

}  // namespace pelorin
