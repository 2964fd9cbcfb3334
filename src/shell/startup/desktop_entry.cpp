/*
 * Puts the program into the desktop's menu by writing icons and a desktop entry under the user's
 * data folder. InstallDesktopEntry builds the entry's text first, writes the icons next and the
 * entry last, and the presence of the entry is what marks the work as done. A run that stops
 * halfway therefore starts over the next time it is called.
 */
#include "shell/startup/desktop_entry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <exception>
#include <optional>

#include "gui/drawing/program_icon.h"
#include "platform/files/path_exists.h"
#include "platform/files/safe_save.h"
#include "platform/program/desktop_entry.h"
#include "platform/program/program_paths.h"
#include "platform/settings/config_dirs.h"

namespace pelorin::shell {

namespace {

// Menu entries and icons are for the desktop to read, not secrets.
constexpr mode_t kPublicFile = 0644;
// The execute bits let other accounts enter the folder; read permission alone would not be enough
// to open the files in it.
constexpr mode_t kPublicFolder = 0755;

void WritePublicFile(const std::string& folder, const std::string& name,
                     const std::string& content) {
  CreateFolders(folder, kPublicFolder);
  SafeSaveOptions options;
  options.mode = kPublicFile;
  options.temp_prefix = ".pelorin";
  SaveFileSafely(folder + "/" + name, content, options);
}

}  // namespace

DesktopEntryPlace UserDesktopEntryPlace() {
  const std::string data = UserDataHome();
  return {data + "/applications/pelorin.desktop", data + "/icons/hicolor"};
}

std::string DesktopEntryText(const std::string& program) {
  const std::optional<std::string> command = DesktopExecCommand(program, "");
  if (!command) return {};
  // Icon is a bare name with no path or extension, so the desktop looks it up in the icon theme.
  // It has to match the pelorin.png and pelorin.svg names used in InstallDesktopEntry.
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Version=1.4\n"
         "Name=Pelorin\n"
         "GenericName=Password Manager\n"
         "Comment=Keep passwords in encrypted databases\n"
         "Exec=" +
         *command +
         "\n"
         "Icon=pelorin\n"
         "Terminal=false\n"
         "Categories=Utility;\n"
         "Keywords=password;passwords;database;encryption;\n"
         "StartupNotify=true\n";
}

bool InstallDesktopEntry(const std::string& program, const DesktopEntryPlace& place) {
  // Links are not followed, so even a link whose target is gone counts as an entry and is left
  // alone.
  if (PathExists(place.entry, Links::DoNotFollow)) return false;
  const std::string entry = DesktopEntryText(program);
  if (entry.empty()) return false;
  try {
    for (const int size : gui::kProgramIconSizes) {
      const std::string png = gui::ProgramIconPng(size);
      if (png.empty()) return false;
      // A size of 48 gives "48x48/apps" below the icons folder.
      const std::string folder =
          place.icons + "/" + std::to_string(size) + "x" + std::to_string(size) + "/apps";
      WritePublicFile(folder, "pelorin.png", png);
    }
    const std::string svg = gui::ProgramIconSvg();
    if (svg.empty()) return false;
    WritePublicFile(place.icons + "/scalable/apps", "pelorin.svg", svg);
    // The entry last: it is there only once its icon is.
    const size_t slash = place.entry.find_last_of('/');
    // Splits the path at its last slash, so place.entry must contain a folder part:
    // "/d/applications/pelorin.desktop" gives "/d/applications" and "pelorin.desktop".
    WritePublicFile(place.entry.substr(0, slash), place.entry.substr(slash + 1), entry);
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

std::string DesktopEntryProgram() {
  const std::string launcher = ProgramFolder() + "/pelorin";
  // A launcher that exists but can't be executed by this user is passed over.
  if (::access(launcher.c_str(), X_OK) == 0) return launcher;
  return ModuleFileName();
}

}  // namespace pelorin::shell
