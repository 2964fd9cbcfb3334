#include <algorithm>
#include <exception>
#include <memory>
#include <span>
#include <string>

#include "gui/application/application.h"
#include "gui/application/wait_cursor.h"
#include "gui/dialogs/message_box.h"
#include "gui/services/auto_refresh.h"
#include "gui/services/integration_services.h"
#include "gui/services/service_registry.h"
#include "integration/forms/form_data.h"
#include "integration/forms/shared_form_data.h"
#include "integration/integration_state.h"
#include "integration/requests/hook_request.h"
#include "integration/requests/request_shell.h"

namespace pelorin {

namespace {

// After the request: automatic refresh allowed again and, for a program started only for this
// request, the end of its message loop; also when the end of the request fails.
class RequestEnd {
 public:
  explicit RequestEnd(bool quit_after) : quit_after_(quit_after) { LockAutoRefresh(); }
  ~RequestEnd() {
    UnlockAutoRefresh();
    if (quit_after_) {
      if (gui::Application* app = gui::Application::Current()) app->Terminate(0);
    }
  }
  RequestEnd(const RequestEnd&) = delete;
  RequestEnd& operator=(const RequestEnd&) = delete;

 private:
  bool quit_after_;
};

// The hook's two request words are cleared after every browser request.
void ClearHookRequestWords() {
  gui::IntegrationServices* integration = gui::Services().integration;
  if (integration == nullptr) return;
  std::unique_ptr<gui::IntegrationServices::HookSharedData> shared =
      integration->OpenHookSharedData(false);
  if (shared == nullptr) return;
  const std::span<uint8_t> bytes = shared->Bytes();
  for (const size_t offset : gui::IntegrationServices::kRequestWordOffsets) {
    if (offset + 4 <= bytes.size()) std::fill_n(bytes.begin() + offset, 4, uint8_t{0});
  }
}

}  // namespace

bool BeginHookRequest() {
  if (IntegrationRunState().HookRequestBusy) return false;
  IntegrationRunState().HookRequestBusy = true;
  RequestShell().ClearHiddenFormsState();
  return true;
}

void EndHookRequest() {
  gui::ShellServices& shell = RequestShell();
  shell.HideAppIfItWasHidden();
  IntegrationRunState().HookRequestBusy = false;
  if (shell.MainForm() != nullptr) {
    shell.RefreshTreeSelection();
    static_cast<void>(shell.RebuildTreeAndList(/*keep_list_selection=*/true, /*rescan=*/false,
                                               /*expand=*/true, /*only_if_changed=*/false));
    shell.RestoreHiddenForms();
  }
  ClearHookRequestWords();
}

void HandleHookRequest(bool quit_after, const HookRequestHandler& handler) {
  // A request while one runs (also from a modal loop of the running one) is dropped.
  if (!BeginHookRequest()) return;
  // The foreground window of the browser is not known to this program on this window system:
  // the hand-over with the hooked browser (ActivateAppHandshake) moves the foreground both ways.
  RequestEnd end(quit_after);
  gui::ShellServices& shell = RequestShell();
  try {
    TFormData form;
    ReadFormDataFromSharedMemory(&form);
    shell.SetHookTargetWindow(form.Window);
    shell.ActivateAppHandshake(false);
    handler(form);
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    ResetWait();
    if (gui::Application* app = gui::Application::Current()) app->ProcessMessages();
    try {
      shell.ActivateAppHandshake(true);
    } catch (...) {
      // The box below tells what went wrong; the hand-over only brings it to the front.
    }
    ShowError(std::string(), error);
  }
  EndHookRequest();
}

}  // namespace pelorin
