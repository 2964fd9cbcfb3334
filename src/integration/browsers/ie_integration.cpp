/*
 * Installs or removes the Internet Explorer integration for the current user. InstallIEIntegration
 * first records the registered server and this copy's library, then clears the program's old menu
 * entries in both directions, and after that either builds everything up or takes down
 * registration and toolbar button. Registration failures are not caught here, so the steps before
 * them remain done and those after them do not happen.
 */
#include "integration/browsers/ie_integration.h"

#include <cstdint>

#include "gui/languages/resource_strings.h"
#include "integration/browsers/browser_files.h"
#include "integration/browsers/browser_names.h"
#include "integration/browsers/com_server.h"
#include "platform/program/program_paths.h"
#include "platform/settings/ini_file.h"
#include "platform/settings/registry.h"
#include "platform/system/system_version.h"

namespace pelorin::browsers {

namespace {

std::string MenuKey(const std::string& name) { return std::string(kMenuExtKey) + "\\" + name; }

void WriteToolbarButton() {
  Registry registry(RegistryRoot::CurrentUser, RegistryAccess::ReadWrite);
  if (!registry.OpenKey(std::string(kToolbarKey), true)) return;
  // The icons come in pairs, the hot one first: 102 and 103 from Windows XP on, 100 and 101
  // before.
  const int icon = IsWinXPOrLater ? 102 : 100;
  const std::string module = ModuleFileName();
  registry.WriteString("Default Visible", "Yes");
  registry.WriteString("ButtonText", std::string(kProductName));
  registry.WriteString("HotIcon", module + "," + std::to_string(icon));
  registry.WriteString("Icon", module + "," + std::to_string(icon + 1));
  registry.WriteString("CLSID", std::string(kToolbarClsid));
  registry.WriteString("Exec", ProgramPath());
}

// Maxthon hosts Internet Explorer add-ons once its switches allow them.
void EnableMaxthonAddons() {
  std::string folder;
  {
    // The inner block closes the registry key before the ini files are touched.
    Registry registry(RegistryRoot::CurrentUser, RegistryAccess::Read);
    if (!registry.OpenKeyReadOnly(std::string(kMaxthonKey))) return;
    try {
      folder = registry.ReadString("Folder");
    } catch (const RegistryError&) {
      return;  // a value of another type names no folder
    }
  }
  if (folder.empty()) return;
  const std::string config = WithSlash(folder) + "Config/";
  IniFile(config + "config.ini").WriteString("Settings", "IEExtensions", "1");
  IniFile plugins(config + "Plugins.ini");
  // The two plugin settings are gathered and written in one go by CommitBatch.
  plugins.StartBatch();
  plugins.WriteString("IEPlugins", "bLoadBHO", "1");
  plugins.WriteString("IEPlugins", "BHO" + std::string(kHelperObjectId), "1");
  plugins.CommitBatch();
}

void DeleteMenuEntries(const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    registry::DeleteKey(RegistryRoot::CurrentUser, MenuKey(name));
  }
}

}  // namespace

WantedState WantedStateOf(uint32_t state) {
  // The mask drops the higher bits, which report missing files and write access: 17 (16 + 1) still
  // means install, and 8 means remove. Values from 2 to 7 in the low bits leave the browser alone.
  switch (state & 7) {
    case 0:
      return WantedState::kRemove;
    case 1:
      return WantedState::kInstall;
    default:
      return WantedState::kLeaveAlone;
  }
}

std::string SourceFolder() { return FolderWithSlash(ModuleFileName()); }

std::vector<MenuEntry> MenuEntries() {
  const std::string product(kProductName);
  return {
      {FormatText(LoadResString("Generate password using %s"), {product}), "GenPwd.htm"},
      {FormatText(LoadResString("Fill form using %s"), {product}), "InsPwd.htm"},
      {FormatText(LoadResString("Save form data to %s"), {product}), "SavePwd.htm"},
  };
}

void AddMenuExtension(const std::string& key, const std::string& page_file) {
  // Checked before the key is opened, because opening with creation would leave an entry without a
  // page.
  if (!FileExists(page_file)) return;
  Registry registry(RegistryRoot::CurrentUser, RegistryAccess::ReadWrite);
  if (!registry.OpenKey(key, true)) {
    try {
      registry.DeleteKey(key);
    } catch (const Exception&) {
      // nothing there to clean up
    }
    return;
  }
  registry.WriteString("", page_file);
  const uint8_t on_form_controls = 0x04;
  registry.WriteBinaryData("Contexts", {&on_form_controls, 1});
}

std::vector<std::string> ProgramMenuEntries() {
  std::vector<std::string> names;
  for (std::string& name :
       registry::SubkeyNames(RegistryRoot::CurrentUser, std::string(kMenuExtKey))) {
    // Matching on the product name finds entries made under another interface language, whose full
    // texts MenuEntries would no longer produce.
    if (name.find(kProductName) != std::string::npos) names.push_back(std::move(name));
  }
  return names;
}

void InstallIEIntegration(WantedState mode) {
  if (mode == WantedState::kLeaveAlone) return;
  const std::string source = SourceFolder();
  const std::string library = source + std::string(kAddonLibrary);
  const bool present = FileExists(library);
  // Read before anything changes, as the removal below needs the server that was registered at the
  // start.
  const std::string server = GetComServerPath(std::string(kAddonClassId));
  const bool same = FileIdentity(server) == FileIdentity(library);
  const std::vector<std::string> entries = ProgramMenuEntries();
  // Old entries go even for an install. The key names are translated texts, so after a language
  // change the new ones would otherwise stand beside the old.
  DeleteMenuEntries(entries);
  if (mode == WantedState::kInstall) {
    for (const MenuEntry& entry : MenuEntries()) {
      AddMenuExtension(MenuKey(entry.text), source + entry.page);
    }
    // Registration is skipped when this copy's library is already the server. With no registration
    // `server` is empty, its identity differs from that of a present library, and it gets
    // registered.
    if (present && !same) RegisterComServer(library);
    WriteToolbarButton();
    EnableMaxthonAddons();
    return;
  }
  if (!server.empty()) {
    // The registered file is asked to unregister itself, even when it belongs to another folder.
    // If it is gone, this copy's library does it instead; with neither present the registration
    // stays.
    if (FileExists(server)) {
      UnregisterComServer(server);
    } else if (present) {
      UnregisterComServer(library);
    }
  }
  registry::DeleteKey(RegistryRoot::CurrentUser, std::string(kToolbarKey));
}

}  // namespace pelorin::browsers
