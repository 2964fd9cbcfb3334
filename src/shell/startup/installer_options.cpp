/*
 * Carries machine-wide installer choices into the user's settings and tidies the autorun entry.
 * ApplyInstallerOptions compares the machine's value with the user's stored copy and from that
 * decides whether to install the browser integration, update it or do nothing. CleanUpAutorun
 * works on its own Registry object and leaves the decision to IsStaleAutorunValue, which looks
 * only at the text.
 */
#include "shell/startup/installer_options.h"

#include "platform/program/program_paths.h"
#include "platform/settings/registry.h"
#include "platform/settings/settings_store.h"
#include "platform/text_time/text.h"
#include "shell/program/command_line.h"
#include "shell/program/integration.h"

namespace pelorin::shell {

namespace {

constexpr char kProgramFileName[] = "pelorin";
constexpr int32_t kIntegrationVersion = 7;
constexpr int32_t kInstallIntegrationBit = 4;

std::string FileNamePart(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Returns -1 when there is no usable value. The registry object is shared, so its root and access
// are put back to the current user before returning.
int32_t MachineInstallerOptions() {
  Registry& registry = AppRegistry();
  int32_t options = -1;
  registry.SetRootKey(RegistryRoot::LocalMachine);
  registry.SetAccess(RegistryAccess::Read);
  try {
    if (registry.OpenKeyReadOnly(kSettingsKey) && registry.ValueExists("InstOptions")) {
      options = registry.ReadInteger("InstOptions");
    }
  } catch (const RegistryError&) {
    options = -1;  // a value of another type counts as none
  }
  registry.SetRootKey(RegistryRoot::CurrentUser);
  registry.SetAccess(RegistryAccess::ReadWrite);
  return options;
}

}  // namespace

void ApplyInstallerOptions() {
  if (SameText(FileNamePart(ModuleFileName()), kProgramFileName)) return;
  const int32_t options = MachineInstallerOptions();
  bool install = false;
  int32_t integration_version = 0;
  if (OpenSettings(true)) {
    SettingsStore& settings = AppSettings();
    // A missing user value reads as 0, so machine options of 0 store nothing. Machine 5 against
    // stored 1 is written, and 5 & 4 is not zero, so the integration is installed. Storing the new
    // value keeps the next start from installing again.
    if (options != -1 && options != settings.ReadInteger("", "InstOptions", 0)) {
      settings.WriteInteger("", "InstOptions", options);
      install = (options & kInstallIntegrationBit) != 0;
    } else if (settings.ReadInteger("MainWindow", "WindowState", -1) != -1) {
      // A missing version reads as 1, which differs from 7 and leads to an update. The 0 set above
      // means no update is wanted.
      integration_version = settings.ReadInteger("", "IntVersion", 1);
    }
    CloseSettings();
  }
  if (install) {
    Integration().InstallBrowserIntegration(true);
  } else if (integration_version != 0 && integration_version != kIntegrationVersion) {
    Integration().UpdateBrowserIntegration();
  }
}

bool IsStaleAutorunValue(std::string_view value) {
  if (value.empty() || value.front() != '"') return false;
  const size_t close = value.find('"', 1);
  if (close == std::string_view::npos) return false;
  // For "a" in quotes nothing follows the closing quote, so the value is stale; with /x after that
  // quote it is kept. Text that starts with anything but a slash is stale too.
  const std::string_view after = TrimControls(value.substr(close + 1));
  return after.empty() || after.front() != '/';
}

void CleanUpAutorun() {
  Registry registry(RegistryRoot::CurrentUser, RegistryAccess::ReadWrite);
  // Without the key there is no entry to clean up; it is not made just to look.
  if (!registry.OpenKey(kAutorunKey, false)) return;
  // The type is checked first, so ReadString only meets a string value.
  if (registry.GetDataType(kAutorunValueName) != RegValueType::String) return;
  if (IsStaleAutorunValue(registry.ReadString(kAutorunValueName))) {
    registry.DeleteValue(kAutorunValueName);
  }
}

}  // namespace pelorin::shell
