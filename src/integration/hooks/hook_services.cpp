// The hook glue's operations of the integration services, over the program's one HookGlue.
#include "integration/hooks/hook_glue.h"
#include "integration/hooks/hook_shared_data.h"
#include "integration/integration_services_impl.h"

namespace pelorin {

IntegrationServicesImpl::IntegrationServicesImpl()
    : hook_glue_(std::make_unique<hooks::HookGlue>()) {}

IntegrationServicesImpl::~IntegrationServicesImpl() = default;

uint8_t IntegrationServicesImpl::HookState() const { return hook_glue_->HookState(); }

void IntegrationServicesImpl::SetHookState(uint8_t state) { hook_glue_->SetHookState(state); }

uint8_t IntegrationServicesImpl::StartHook() { return hook_glue_->StartHook(); }

void IntegrationServicesImpl::StopHook() { hook_glue_->StopHook(); }

void IntegrationServicesImpl::RestartHook() { hook_glue_->RestartHook(); }

bool IntegrationServicesImpl::TestHookAlive(uintptr_t window) {
  // Browser windows have 32-bit handles; anything wider is no browser window (nothing to test).
  if (window > UINT32_MAX) return true;
  return hooks::TestHookAlive(static_cast<uint32_t>(window));
}

std::unique_ptr<gui::IntegrationServices::HookSharedData>
IntegrationServicesImpl::OpenHookSharedData(bool create) {
  return hooks::OpenHookSharedData(create);
}

uint8_t IntegrationServicesImpl::CallHookLibrary(bool install, const std::string& kind,
                                                 const std::string& parameter) {
  return hook_glue_->CallHookLibrary(install, kind, parameter);
}

bool IntegrationServicesImpl::IsFingerprintAgentRunning() {
  return hooks::IsFingerprintAgentRunning();
}

}  // namespace pelorin
