/*
 * Sets up the program's start at login and its integration with browsers. SetAutorun switches the
 * hooks and then writes or removes the start entry in both the registry and the XDG autostart
 * folder, while AutorunEntry reads back the registry one. The browser functions detect the
 * browsers, adjust their states and hand the list to the services to apply.
 */
#include "integration/autorun/autorun.h"

#include "gui/dialogs/message_box.h"
#include "integration/autorun/xdg_autostart.h"
#include "platform/program/program_paths.h"
#include "platform/settings/registry.h"

namespace pelorin::autorun {

namespace {

constexpr char kGlobalHook[] = "Global";

// The browsers found, or nothing after an error was shown: these run at the program's start
// too, which a browser file that cannot be read must not stop.
std::optional<std::vector<gui::IntegrationServices::Browser>> Detected(
    gui::IntegrationServices& services) {
  try {
    return services.DetectBrowsers();
  } catch (const std::exception&) {
    ShowError(std::string(), std::current_exception());
    return std::nullopt;
  }
}

}  // namespace

void SetAutorun(gui::IntegrationServices& hooks, int hook_mode, int check_mode, bool keep_local) {
  Registry registry(RegistryRoot::CurrentUser, RegistryAccess::ReadWrite);
  // If the key cannot be opened, the hooks and the autostart entry are left untouched too.
  if (!registry.OpenKey(kRunKey, true)) return;
  const std::string program = ProgramPath();
  std::string switches;
  if (hook_mode == static_cast<int>(HookChoice::kGlobal)) {
    switches = " /hook";
    // The in-process hook is stopped before the global one is requested.
    hooks.StopHook();
    static_cast<void>(hooks.CallHookLibrary(true, kGlobalHook, program));
  } else if (hook_mode == static_cast<int>(HookChoice::kInProcess)) {
    // The global hook is switched off first; keep_local then skips starting the in-process one.
    // This mode adds no switch, so by itself it leaves no start entry.
    static_cast<void>(hooks.CallHookLibrary(false, kGlobalHook, program));
    if (!keep_local) static_cast<void>(hooks.StartHook());
  }
  if (check_mode == 1) switches += " /check";
  if (switches.empty()) {
    registry.DeleteValue(kRunValue);
    RemoveAutostartEntry();
  } else {
    // The quotes keep a path with spaces in one piece, as in "/opt/my app/run" /hook /check.
    registry.WriteString(kRunValue, "\"" + program + "\"" + switches);
    WriteAutostartEntry(program, switches);
  }
}

std::optional<std::string> AutorunEntry() {
  if (!registry::KeyExists(RegistryRoot::CurrentUser, kRunKey)) return std::nullopt;
  const std::optional<RegValue> value =
      registry::QueryValue(RegistryRoot::CurrentUser, kRunKey, kRunValue);
  // An empty string means the key exists but the value is missing or not a string; nullopt means
  // there is no key.
  return value && value->type == RegValueType::String ? value->text : std::string();
}

void InstallBrowserIntegration(gui::IntegrationServices& services, bool install) {
  std::optional<std::vector<gui::IntegrationServices::Browser>> browsers = Detected(services);
  if (!browsers) return;
  for (gui::IntegrationServices::Browser& browser : *browsers) browser.state = install ? 1 : 0;
  services.ApplyBrowserIntegration(*browsers, true);
}

void UpdateBrowserIntegration(gui::IntegrationServices& services) {
  const std::optional<std::vector<gui::IntegrationServices::Browser>> detected = Detected(services);
  if (!detected) return;
  // A changed copy, since the detected states are needed again for the second pass.
  std::vector<gui::IntegrationServices::Browser> removal = *detected;
  for (gui::IntegrationServices::Browser& browser : removal) {
    if (browser.state == 1) browser.state = 0;
  }
  services.ApplyBrowserIntegration(removal, true);
  // Browsers in state 1 were just applied as 0 and now get 1 back, which renews their integration.
  // Other states go through both passes unchanged.
  services.ApplyBrowserIntegration(*detected, true);
}

}  // namespace pelorin::autorun
