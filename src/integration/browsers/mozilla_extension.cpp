/*
 * Installs or removes the extension in the browsers of a list and makes them register it anew.
 * CarryOutBrowserList writes the version setting, hands a leading Internet Explorer entry on and
 * gives the others to one ExtensionPass. Its Carry chooses between Remove, InstallFirefox and
 * InstallInBrowserFolder, and ends with Renew. Installing copies files from one source folder and
 * then fills in the copied script and overlay, while the browsers' registration files are edited
 * as text. A failed copy throws, a failed deletion does so unless errors are ignored, and the
 * entries after it are then not reached.
 */
#include "integration/browsers/mozilla_extension.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "gui/dialogs/message_box.h"
#include "gui/languages/resource_strings.h"
#include "gui/text/text_file.h"
#include "integration/browsers/browser_files.h"
#include "integration/browsers/browser_names.h"
#include "integration/browsers/browser_versions.h"
#include "integration/browsers/ie_integration.h"
#include "integration/browsers/loader_mark.h"
#include "integration/browsers/registration_text.h"
#include "platform/files/path_exists.h"
#include "platform/program/program_paths.h"
#include "platform/settings/config_dirs.h"
#include "platform/settings/database_locations.h"
#include "platform/settings/ini_file.h"
#include "platform/settings/registry.h"
#include "platform/settings/settings_store.h"
#include "platform/system/system_error.h"
#include "platform/text_time/text.h"

namespace pelorin::browsers {

namespace {

constexpr int32_t kIntegrationVersion = 7;
constexpr char kShellFoldersKey[] =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
// A profiles list is short; the scan stops at the first gap in any case.
constexpr int kMaxProfiles = 10000;

// One pass over the list: the source folder and how deletions fail.
class ExtensionPass {
 public:
  // The folders are worked out once for the whole pass. Paths are joined by plain concatenation
  // throughout, so each folder must end with "/".
  explicit ExtensionPass(DeleteErrors delete_errors)
      : source_(SourceFolder() + std::string(kMozillaSourceFolder) + "/"),
        profiles_base_(ApplicationDataFolder() + "Mozilla/"),
        delete_errors_(delete_errors) {}

  void Carry(const gui::IntegrationServices::Browser& browser);

 private:
  void Remove(const std::string& folder);
  void RemoveFirefoxInstall();
  void InstallFirefox();
  void InstallInBrowserFolder(const std::string& folder);
  void Renew(const std::string& name, const std::string& folder);
  void Copy(const std::string& name, const std::string& target_folder);
  // Makes the folder and copies the files into it.
  void CopyInto(const std::string& folder, std::initializer_list<const char*> names);
  void FillTemplates(const std::string& folder);
  void Delete(const std::string& path);
  void DeleteIn(const std::string& folder, std::initializer_list<const char*> names);

  // Files lie here under the names they get in the target; a missing source folder stops only
  // installs.
  std::string source_;
  // A product's profiles.ini is looked for in a folder of the product's name below this one.
  std::string profiles_base_;
  DeleteErrors delete_errors_;
};

void ExtensionPass::Delete(const std::string& path) {
  // lstat does not follow links, so a link whose target is gone is still seen and deleted itself.
  // A path that is not there is no error, which lets a removal run on a partly installed
  // extension.
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return;
  if (::unlink(path.c_str()) == 0 || delete_errors_ == DeleteErrors::kIgnore) return;
  // Kept at once, because the calls that build the message may change errno.
  const int error = errno;
  throw Exception(
      FormatText(LoadResString("Cannot delete '%s'") + "\r%s", {path, SystemErrorText(error)}));
}

void ExtensionPass::DeleteIn(const std::string& folder, std::initializer_list<const char*> names) {
  for (const char* name : names) Delete(folder + name);
}

void ExtensionPass::Copy(const std::string& name, const std::string& target_folder) {
  const std::string from = source_ + name;
  std::error_code error;
  // Existing files are overwritten, so installing again refreshes them. With the error code
  // overload a file system failure comes back in `error` and is thrown below as a translated
  // message.
  std::filesystem::copy_file(from, target_folder + name,
                             std::filesystem::copy_options::overwrite_existing, error);
  if (error) {
    throw Exception(FormatText(LoadResString("Cannot copy file '%s' into folder '%s'") + "\r%s",
                               {from, target_folder, error.message()}));
  }
}

// Must follow the copying of both files: the marks are filled in the target's fresh copies, which
// leaves the source files usable for the next browser.
void ExtensionPass::FillTemplates(const std::string& folder) {
  const std::string script = folder + std::string(kOverlayScript);
  WriteTextFile(script, WithLoaderPath(ReadTextFile(script), ProgramPath()), kBrowserFileMode);
  const std::string overlay = folder + std::string(kOverlay);
  WriteTextFile(overlay, FilledOverlay(ReadTextFile(overlay)), kBrowserFileMode);
}

// Edits one registration file: written back only when the edit found its text.
template <typename Edit>
void EditRegistrationFile(const std::string& file, Edit edit) {
  std::string text = ReadTextFile(file);
  if (edit(text)) WriteTextFile(file, text, kBrowserFileMode);
}

// Clears both layouts: the files and lines inside the browser's own folder, then the install in
// the user's folder, whichever browser the entry names.
void ExtensionPass::Remove(const std::string& folder) {
  const std::string components = folder + "components/";
  if (FolderExists(components)) DeleteIn(components, {"OstvExtension.dll", "IOstvExtension.xpt"});
  const std::string chrome = folder + "chrome/";
  const std::string own = chrome + "ostrevan/";
  if (FolderExists(own)) {
    DeleteIn(own, {"contents.rdf", "ostrevanOverlay.js", "ostrevanOverlay.xul"});
    RemoveFolderQuietly(own);
  }
  EditRegistrationFile(chrome + "installed-chrome.txt", [](std::string& text) {
    return RemoveLineContaining(text, kInstalledChromeLine).has_value();
  });
  EditRegistrationFile(chrome + "chrome.rdf", [](std::string& text) {
    // The package's line decides whether the file is written back. The description may be absent
    // or run over several lines, so its result is not looked at and RemoveElement is used for it.
    if (!RemoveLineContaining(text, kPackageLine)) return false;
    RemoveElement(text, kDescriptionStart);
    return true;
  });
  for (const char* part : {"browser", "navigator"}) {
    EditRegistrationFile(
        chrome + "overlayinfo/" + part + "/content/overlays.rdf",
        [](std::string& text) { return RemoveLineContaining(text, kOverlayLine).has_value(); });
  }
  DeleteIn(chrome, {"vornak.manifest", "app-chrome.manifest"});
  RemoveFirefoxInstall();
}

void ExtensionPass::RemoveFirefoxInstall() {
  const std::string installed = FirefoxExtensionFolder();
  if (installed.empty()) return;
  // The registry value goes before the files, so a deletion that throws leaves files behind but no
  // value that names them.
  registry::DeleteValue(RegistryRoot::CurrentUser, std::string(kFirefoxExtensionsKey),
                        std::string(kExtensionId));
  const std::string folder = WithSlash(installed);
  const std::string components = folder + "components/";
  if (FolderExists(components)) {
    DeleteIn(components, {"OstvExtension.dll", "IOstvExtension.xpt"});
    RemoveFolderQuietly(components);
  }
  const std::string content = folder + "chrome/content/";
  if (FolderExists(content)) {
    DeleteIn(content, {"ostrevanOverlay.js", "ostrevanOverlay.xul"});
    // Folders go from the inside out, each after its files: chrome/content, then chrome, then the
    // install folder at the end.
    RemoveFolderQuietly(content);
    RemoveFolderQuietly(folder + "chrome");
  }
  if (FolderExists(folder)) {
    DeleteIn(folder, {"install.rdf", "chrome.manifest"});
    RemoveFolderQuietly(folder);
  }
}

void ExtensionPass::CopyInto(const std::string& folder, std::initializer_list<const char*> names) {
  // copy_file does not create folders, so the target has to exist first.
  ForceFolder(folder);
  for (const char* name : names) Copy(name, folder);
}

void ExtensionPass::InstallFirefox() {
  const std::string target = FirefoxInstallFolder();
  CopyInto(target, {"install.rdf", "chrome.manifest"});
  CopyInto(target + "components/", {"IOstvExtension.xpt", "OstvExtension.dll"});
  const std::string content = target + "chrome/content/";
  CopyInto(content, {"ostrevanOverlay.js", "ostrevanOverlay.xul"});
  FillTemplates(content);
  // Registered last: when a copy or a template fails, the exception leaves before the registry is
  // changed to name this folder.
  registry::SetValue(RegistryRoot::CurrentUser, std::string(kFirefoxExtensionsKey),
                     RegValue::String(std::string(kExtensionId), target));
}

void ExtensionPass::InstallInBrowserFolder(const std::string& folder) {
  CopyInto(folder + "components/", {"IOstvExtension.xpt", "OstvExtension.dll"});
  const std::string own = folder + "chrome/ostrevan/";
  CopyInto(own, {"contents.rdf", "ostrevanOverlay.js", "ostrevanOverlay.xul"});
  FillTemplates(own);
  const std::string list = folder + "chrome/installed-chrome.txt";
  const std::string text = ReadTextFile(list);
  const std::string with_line = WithRegistrationLine(text, kInstalledChromeLine);
  // A repeated install finds its line already there, gets the same text back and does not write
  // the file.
  if (with_line != text) WriteTextFile(list, with_line, kBrowserFileMode);
}

// The browser and each of its profiles register their components anew at their next start.
void ExtensionPass::Renew(const std::string& name, const std::string& folder) {
  RemoveFileQuietly(folder + "components/compreg.dat");
  RemoveFileQuietly(folder + "components/xpti.dat");
  TouchFile(folder + ".autoreg");
  // Turns the browser's name into its profile folder. "Mozilla Firefox" leaves "Firefox", so the
  // base is Mozilla/Firefox/ in the application data; plain "Mozilla" leaves nothing, and the
  // browser's own folder is used. Netscape's path climbs out of Mozilla/ again.
  std::string product = SplitProductVersion(name).product;
  if (product.size() >= 7 && SameText(product.substr(0, 7), "Mozilla")) {
    product = std::string(TrimAscii(product.substr(7)));
  } else if (SameText(product, "Netscape Browser")) {
    product = "../Netscape/NSB";
  }
  const std::string base = product.empty() ? folder : profiles_base_ + product + "/";
  IniFile profiles(base + "profiles.ini");
  for (int i = 0; i < kMaxProfiles; ++i) {
    const std::string section = "Profile" + std::to_string(i);
    std::string path = profiles.ReadString(section, "Path", "");
    if (path.empty()) break;
    const std::string relative = profiles.ReadString(section, "IsRelative", "1");
    // A missing IsRelative counts as "1". "Path=Profiles/abc" is then taken below `base`, while
    // with "0" the path is used as it stands.
    if (std::string(TrimAscii(relative)) != "0") path = base + path;
    // A listed profile whose folder is gone is skipped without ending the scan, unlike a missing
    // entry.
    if (!FolderExists(path)) continue;
    path = WithSlash(path);
    RemoveFileQuietly(path + "compreg.dat");
    RemoveFileQuietly(path + "xpti.dat");
    // RemoveElement's result doubles as the edit's answer, so a profile without the description
    // keeps its file unwritten.
    EditRegistrationFile(path + "chrome/chrome.rdf",
                         [](std::string& text) { return RemoveElement(text, kDescriptionStart); });
  }
}

// An entry to be left alone, or whose program or folder cannot be found, is passed over without an
// error, so one browser that is gone does not stop the others.
void ExtensionPass::Carry(const gui::IntegrationServices::Browser& browser) {
  const WantedState wanted = WantedStateOf(browser.state);
  if (wanted == WantedState::kLeaveAlone) return;
  const std::optional<std::string> program = BrowserProgram(browser.name);
  if (!program || program->empty()) return;
  const std::string folder = FolderWithSlash(*program);
  if (folder.empty() || !FolderExists(folder)) return;
  if (wanted == WantedState::kRemove) {
    Remove(folder);
  } else {
    // Returns before Renew, so without source files the browser is not touched at all.
    if (!FolderExists(source_)) return;
    if (IsNewFirefox(browser.name)) {
      InstallFirefox();
    } else {
      InstallInBrowserFolder(folder);
    }
  }
  // Runs after installs and removals alike, since both change what the browser has registered. An
  // exception above skips it.
  Renew(browser.name, folder);
}

std::string WithoutAccelerator(std::string text) {
  // Each "&" goes, not just the first: "Save &form" becomes "Save form", and a doubled one
  // disappears too.
  text.erase(std::remove(text.begin(), text.end(), '&'), text.end());
  return text;
}

// Only the first occurrence is replaced; a text without the mark stays as it is.
void ReplaceFirst(std::string& text, std::string_view what, const std::string& with) {
  const size_t at = text.find(what);
  if (at != std::string::npos) text.replace(at, what.size(), with);
}

}  // namespace

std::string ApplicationDataFolder() {
  const std::optional<RegValue> value =
      registry::QueryValue(RegistryRoot::CurrentUser, kShellFoldersKey, "AppData");
  // A value of another type or an empty one is treated like a missing one, so a bare "/" is never
  // returned.
  if (value && value->type == RegValueType::String && !value->text.empty()) {
    return WithSlash(value->text);
  }
  return FolderWithSlash(UserDataFolder());
}

std::string FirefoxInstallFolder() {
  return ApplicationDataFolder() + std::string(kProductName) + "/mozilla/";
}

std::string XmlText(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  // Goes character by character into a new string, so the "&" of an entity just written is not
  // escaped again.
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '\'':
        escaped += "&apos;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

std::string FilledOverlay(std::string overlay) {
  const std::string product(kProductName);
  // A translation may hold "&", "<" or quotes: they stay text of the attribute.
  auto text = [&](std::string_view format) {
    // XmlText has to come last: WithoutAccelerator would strip the "&" that begins each entity.
    return XmlText(WithoutAccelerator(FormatText(LoadResString(format), {product})));
  };
  // The overlay's marks end with a second percent sign, unlike the "%s" in the menu texts, which
  // FormatText fills with the product name.
  ReplaceFirst(overlay, "%s%", text("Save form data to %s"));
  ReplaceFirst(overlay, "%f%", text("Fill form using %s"));
  ReplaceFirst(overlay, "%g%", text("Generate password using %s"));
  return overlay;
}

void CarryOutBrowserList(const BrowserList& browsers, DeleteErrors delete_errors) {
  {
    // The inner block closes the settings group before any installing starts. If the group does
    // not open, the version is not written and the work still goes on.
    SettingsGroup settings(true);
    if (settings) AppSettings().WriteInteger("", "IntVersion", kIntegrationVersion);
  }
  size_t first = 0;
  // Only the first entry is looked at, and only the start of its name, so a version after
  // "Internet Explorer" does not matter. The size is tested first so that a shorter name cannot
  // match.
  if (!browsers.empty() && browsers.front().name.size() >= kInternetExplorer.size() &&
      SameText(browsers.front().name.substr(0, kInternetExplorer.size()), kInternetExplorer)) {
    InstallIEIntegration(WantedStateOf(browsers.front().state));
    // Keeps this entry out of the loop, which handles Mozilla-family browsers.
    first = 1;
  }
  ExtensionPass pass(delete_errors);
  for (size_t i = first; i < browsers.size(); ++i) pass.Carry(browsers[i]);
}

void ApplyBrowserIntegration(const BrowserList& browsers, DeleteErrors delete_errors) {
  try {
    CarryOutBrowserList(browsers, delete_errors);
  } catch (const std::exception&) {
    // current_exception() gives the error only while it is being handled, so the box is shown from
    // inside the handler.
    ShowError(std::string(), std::current_exception());
  }
}

}  // namespace pelorin::browsers
