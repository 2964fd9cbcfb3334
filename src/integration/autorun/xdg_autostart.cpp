/*
 * Mirrors the run-at-logon choice as a desktop autostart file. The write path turns program path
 * and switches into an Exec command first, and only then makes the folder and saves the file, so a
 * path that cannot be expressed leaves the disk as it was. Writing and removing both take the
 * location from AutostartFile, which keeps them on the same file.
 */
#include "integration/autorun/xdg_autostart.h"

#include <stdlib.h>
#include <unistd.h>

#include "platform/files/safe_save.h"
#include "platform/program/desktop_entry.h"
#include "platform/settings/config_dirs.h"

namespace pelorin::autorun {

namespace {

std::string ConfigHome() {
  const char* config = ::getenv("XDG_CONFIG_HOME");
  // An unset, empty or relative value falls back to ~/.config, since a relative one would depend
  // on the current folder.
  if (config != nullptr && config[0] == '/') return config;
  return HomeFolder() + "/.config";
}

}  // namespace

std::string AutostartFile() { return ConfigHome() + "/autostart/pelorin.desktop"; }

std::optional<std::string> AutostartCommand(const std::string& program_path,
                                            const std::string& switches) {
  return DesktopExecCommand(program_path, switches);
}

void WriteAutostartEntry(const std::string& program_path, const std::string& switches) {
  const std::optional<std::string> command = AutostartCommand(program_path, switches);
  if (!command) return;
  const std::string file = AutostartFile();
  CreateFolders(file.substr(0, file.find_last_of('/')));
  const std::string entry =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=Pelorin\n"
      "Exec=" +
      *command +
      "\n"
      "Terminal=false\n"
      "X-GNOME-Autostart-enabled=true\n";
  SafeSaveOptions options;
  options.mode = 0644;
  SaveFileSafely(file, entry, options);
}

void RemoveAutostartEntry() { ::unlink(AutostartFile().c_str()); }

}  // namespace pelorin::autorun
