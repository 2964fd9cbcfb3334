/*
 * Builds the browser list with state bits telling whose integration each browser holds and what
 * would hinder a change. Internet Explorer is judged from its add-on's class registration and menu
 * entries, Mozilla-family browsers from the loader named by their installed extension script.
 * Registry entries are resolved to program files first, and entries for one program share a row.
 * Detection makes a short-lived test file in the folders of browsers that are integrated in place.
 */
#include "integration/browsers/browser_detection.h"

#include <algorithm>

#include "integration/browsers/browser_files.h"
#include "integration/browsers/browser_names.h"
#include "integration/browsers/browser_versions.h"
#include "integration/browsers/com_server.h"
#include "integration/browsers/ie_integration.h"
#include "integration/browsers/key_write_access.h"
#include "integration/browsers/loader_mark.h"
#include "platform/files/path_exists.h"
#include "platform/settings/registry.h"
#include "platform/text_time/text.h"

namespace pelorin::browsers {

namespace {

std::string FileNamePart(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The mail program of the family registers under the same key but has no browser menus.
bool IsMailProgram(const std::string& program) {
  const std::string name = FileNamePart(program);
  return SameText(name, "thunderbird.exe") || SameText(name, "thunderbird");
}

// A string value, empty when missing or of another type.
std::string StringValue(RegistryRoot root, const std::string& key, const std::string& name) {
  const std::optional<RegValue> value = registry::QueryValue(root, key, name);
  return value && value->type == RegValueType::String ? value->text : std::string();
}

// Ownership is settled first. Once an integration is found, only write access to its class key is
// added and the function returns, so kFilesMissing is reported only when nothing is integrated.
uint32_t InternetExplorerState(const std::string& source) {
  uint32_t state = 0;
  const std::string server = GetComServerPath(std::string(kAddonClassId));
  if (!server.empty()) {
    // Identities are compared instead of the texts, so a registration made through a link to this
    // copy's library still counts as this copy.
    if (FileIdentity(server) != FileIdentity(source + std::string(kAddonLibrary))) {
      state = kIntegratedElsewhere;
    } else if (!ProgramMenuEntries().empty()) {
      // A library of this copy without any menu entry counts as half an installation: the state
      // stays 0 and the checks for a new install below apply.
      state = kIntegratedHere;
    }
  }
  if (state != 0) {
    if (!CanWriteKey(RegistryRoot::ClassesRoot, ComServerKey(std::string(kAddonClassId)))) {
      state |= kNoWriteAccess;
    }
    return state;
  }
  for (const std::string_view file : kInternetExplorerFiles) {
    if (!FileExists(source + std::string(file))) {
      state |= kFilesMissing;
      break;
    }
  }
  const std::string helpers(kHelperObjectsKey);
  // Write access to the parent key matters only while the helper's own key is still to be created;
  // when it exists, the parent is not tested.
  if (!registry::KeyExists(RegistryRoot::LocalMachine,
                           helpers + "\\" + std::string(kHelperObjectId)) &&
      !CanWriteKey(RegistryRoot::LocalMachine, helpers)) {
    state |= kNoWriteAccess;
  }
  return state;
}

}  // namespace

bool ExtensionFilesPresent() {
  const std::string folder = SourceFolder() + std::string(kMozillaSourceFolder) + "/";
  if (!FolderExists(folder)) return false;
  return std::all_of(kExtensionFiles.begin(), kExtensionFiles.end(),
                     [&](std::string_view file) { return FileExists(folder + std::string(file)); });
}

std::string FirefoxExtensionFolder() {
  return StringValue(RegistryRoot::CurrentUser, std::string(kFirefoxExtensionsKey),
                     std::string(kExtensionId));
}

std::optional<std::string> BrowserProgram(const std::string& entry_name) {
  const std::string key = std::string(kMozillaKey) + "\\" + entry_name + "\\bin";
  if (!registry::KeyExists(RegistryRoot::LocalMachine, key)) return std::nullopt;
  return GetLongFileName(StringValue(RegistryRoot::LocalMachine, key, "PathToExe"));
}

BrowserList DetectBrowsers() {
  const std::string source = SourceFolder();
  // The source files are the same for the whole Mozilla family, so they are looked up once before
  // the loop.
  const bool files_present = ExtensionFilesPresent();
  BrowserList browsers;
  browsers.push_back({std::string(kInternetExplorer), InternetExplorerState(source)});
  // The program of each entry, by index; Internet Explorer has none.
  std::vector<std::string> programs = {" "};
  const std::string mozilla(kMozillaKey);
  if (!registry::KeyExists(RegistryRoot::LocalMachine, mozilla)) return browsers;
  for (const std::string& name : registry::SubkeyNames(RegistryRoot::LocalMachine, mozilla)) {
    const std::optional<std::string> program = BrowserProgram(name);
    if (!program || program->empty() || !FileExists(*program) || IsMailProgram(*program)) {
      continue;
    }
    // `programs` and `browsers` grow together, so the index found in one is valid in the other.
    // The placeholder for Internet Explorer keeps them aligned; a push to only one list would make
    // later duplicates rename the wrong row.
    const auto known = std::find_if(programs.begin(), programs.end(), [&](const std::string& p) {
      return AnsiSameText(p, *program);
    });
    if (known != programs.end()) {
      gui::IntegrationServices::Browser& entry =
          browsers[static_cast<size_t>(known - programs.begin())];
      // The higher version names the shared row: "Mozilla Firefox 1.5" (0x01050000) replaces
      // "Mozilla Firefox 1.0.7" (0x01000007). On a tie the first name found stays.
      if (NameVersion(name) > NameVersion(entry.name)) entry.name = name;
      continue;
    }
    programs.push_back(*program);
    const std::string folder = FolderWithSlash(*program);
    uint32_t state = static_cast<uint32_t>(IsSameLoader(folder + "chrome/ostrevan/"));
    // A newer Firefox can hold the extension in either place, so the folder from the user's key is
    // consulted only when the browser's own folder showed nothing. It needs no write test there,
    // as its install goes to the user's data.
    if (IsNewFirefox(name)) {
      if (state == 0) {
        const std::string installed = FirefoxExtensionFolder();
        if (!installed.empty()) {
          state = static_cast<uint32_t>(IsSameLoader(WithSlash(installed) + "chrome/content/"));
        }
      }
    } else if (!CanCreateFileIn(folder, "vornak-test.txt")) {
      state |= kNoWriteAccess;
    }
    if (!files_present) state |= kFilesMissing;
    browsers.push_back({name, state});
  }
  return browsers;
}

}  // namespace pelorin::browsers
