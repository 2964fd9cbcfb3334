/*
 * Serves a device host that starts the program with a single switch parameter: the parameter is
 * parsed into a window id, the settings dialog runs modally above that window, and the outcome
 * becomes an exit code. Parsing keeps two answers apart: nothing means that the parameters are not
 * this command, while 0 means the command without a usable window. The shell service must be
 * registered before the dialog is asked for, because startup and shutdown go through it.
 */
#include "integration/mobile_sync/active_sync_setup.h"

#include <charconv>
#include <exception>
#include <memory>
#include <string_view>

#include "gui/application/application.h"
#include "gui/desktop/foreign_window.h"
#include "gui/dialogs/message_box.h"
#include "gui/forms/form.h"
#include "gui/services/service_registry.h"
#include "gui/services/shell_services.h"
#include "integration/mobile_sync/active_sync_settings.h"
#include "platform/text_time/text.h"

namespace pelorin {

namespace {

constexpr std::string_view kSwitchName = "ActiveSyncSetup";

// AppShutdown on every path out once AppStartup ran.
class ProgramRun {
 public:
  explicit ProgramRun(gui::ShellServices& shell) : shell_(shell) { shell_.AppStartup(); }
  ~ProgramRun() { shell_.AppShutdown(); }
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

 private:
  gui::ShellServices& shell_;
};

// The whole text has to be a number: "0x1F" gives 31, while "12ab", "0x", an empty text or a value
// too large for uintptr_t gives 0.
uintptr_t ReadWindowId(std::string_view text) {
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  uintptr_t id = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id, base);
  return error == std::errc() && end == text.data() + text.size() ? id : 0;
}

}  // namespace

bool ActiveSyncSetup(uintptr_t host_window) {
  gui::ShellServices* shell = gui::Services().shell;
  if (shell == nullptr) gui::RaiseServiceMissing("ShellServices");
  // Declared before the dialog and so destroyed after it: the dialog is gone when AppShutdown
  // runs, also when loading the list throws.
  const ProgramRun run(*shell);
  std::unique_ptr<TActiveSyncDialog> dialog = ShowActiveSyncSettings(nullptr);
  LoadActiveSyncList(*dialog);
  static_cast<void>(gui::PlaceOverForeignWindow(*dialog->Form, host_window));
  dialog->Form->ShowModal();
  return dialog->Result;
}

std::optional<uintptr_t> ActiveSyncSetupSwitch(std::span<const std::string> parameters) {
  if (parameters.size() != 1) return std::nullopt;
  std::string_view text = parameters[0];
  if (text.empty() || (text[0] != '/' && text[0] != '-')) return std::nullopt;
  text.remove_prefix(1);
  if (text.size() < kSwitchName.size() ||
      !SameText(text.substr(0, kSwitchName.size()), kSwitchName)) {
    return std::nullopt;
  }
  // What follows the name decides: "/ActiveSyncSetup:0x1F" leaves ":0x1F" and gives 31,
  // "/ActiveSyncSetupX" leaves "X" and is not the command.
  text.remove_prefix(kSwitchName.size());
  if (text.empty()) return uintptr_t{0};
  if (text[0] != ':') return std::nullopt;
  return ReadWindowId(text.substr(1));
}

std::optional<int> RunActiveSyncSetupSwitch(std::span<const std::string> parameters) {
  const std::optional<uintptr_t> host = ActiveSyncSetupSwitch(parameters);
  if (!host) return std::nullopt;
  // Lives outside the try block, so that an application made here still exists while the handler
  // shows the error.
  std::unique_ptr<gui::Application> own_app;
  if (gui::Application::Current() == nullptr) own_app = std::make_unique<gui::Application>();
  try {
    return ActiveSyncSetup(*host) ? 0 : 1;
  } catch (...) {
    ShowError(std::string(), std::current_exception());
    return 1;
  }
}

}  // namespace pelorin
