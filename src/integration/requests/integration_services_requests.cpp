// The web-form requests as the shell's message hook hands them to the integration services.

#include "integration/integration_services_impl.h"
#include "integration/integration_state.h"
#include "integration/requests/hook_request.h"

namespace pelorin {

bool IntegrationServicesImpl::HookRequestBusy() const {
  return IntegrationRunState().HookRequestBusy;
}

bool IntegrationServicesImpl::HandleHookRequest(uint32_t request, bool quit_after) {
  switch (request) {
    case WM_SAVEFORM:
      pelorin::HandleHookRequest(quit_after, SaveWebFormAsRecord);
      return true;
    case WM_FILLFORM:
      pelorin::HandleHookRequest(quit_after, FillWebFormFromRecord);
      return true;
    case WM_GENPWD:
      pelorin::HandleHookRequest(quit_after, GeneratePasswordIntoField);
      return true;
    default:
      return false;
  }
}

}  // namespace pelorin
