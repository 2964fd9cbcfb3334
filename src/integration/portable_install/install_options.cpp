/*
 * Moves the install wizard's choices between the settings store and an InstallOptions value, and
 * turns the chosen drive and folder into the path the files go to. Reading and writing use the
 * same section and key names, which have to stay in step or a choice is lost between runs. The
 * database names share one text value, joined on writing and split on reading.
 */
#include "integration/portable_install/install_options.h"

#include "platform/settings/settings_store.h"

namespace pelorin {

namespace {

constexpr char kSeparator = '|';

std::vector<std::string> SplitNames(const std::string& text) {
  std::vector<std::string> names;
  size_t pos = 0;
  // After a trailing bar pos equals the size, which substr still accepts; the empty name it gives
  // is dropped. "A||B|" therefore reads as "A" and "B", and an empty text as no names.
  while (pos <= text.size() && !text.empty()) {
    const size_t bar = text.find(kSeparator, pos);
    const std::string name =
        text.substr(pos, bar == std::string::npos ? std::string::npos : bar - pos);
    if (!name.empty()) names.push_back(name);
    if (bar == std::string::npos) break;
    pos = bar + 1;
  }
  return names;
}

}  // namespace

InstallOptions ReadInstallOptions(SettingsStore& store) {
  const std::string s = kInstallOptionsSection;
  // Starts with the defaults of the struct, and each field's own value is handed to the store as
  // the fallback, so the defaults are kept in one place.
  InstallOptions o;
  o.show_all_devices = store.ReadBool(s, "ShowAllDevices", o.show_all_devices);
  o.drive = store.ReadString(s, "Drive", o.drive);
  o.folder = store.ReadString(s, "Folder", o.folder);
  o.install_to_folder = store.ReadBool(s, "InstToFolder", o.install_to_folder);
  o.install_reports = store.ReadBool(s, "InstReports", o.install_reports);
  o.install_integration = store.ReadBool(s, "InstIntegration", o.install_integration);
  o.databases = SplitNames(store.ReadString(s, "DataBases", ""));
  o.set_read_only = store.ReadBool(s, "SetReadOnly", o.set_read_only);
  o.offline_access = store.ReadBool(s, "OfflineAccess", o.offline_access);
  o.sync = store.ReadBool(s, "Sync", o.sync);
  return o;
}

void WriteInstallOptions(SettingsStore& store, const InstallOptions& o) {
  const std::string s = kInstallOptionsSection;
  std::string names;
  for (const std::string& name : o.databases) {
    // Bars go only between names: "A" and "B" are stored as "A|B", and an empty list as an empty
    // text.
    if (!names.empty()) names += kSeparator;
    names += name;
  }
  store.WriteBool(s, "ShowAllDevices", o.show_all_devices);
  store.WriteString(s, "Drive", o.drive);
  store.WriteString(s, "Folder", o.folder);
  store.WriteBool(s, "InstToFolder", o.install_to_folder);
  store.WriteBool(s, "InstReports", o.install_reports);
  store.WriteBool(s, "InstIntegration", o.install_integration);
  store.WriteString(s, "DataBases", names);
  store.WriteBool(s, "SetReadOnly", o.set_read_only);
  store.WriteBool(s, "OfflineAccess", o.offline_access);
  store.WriteBool(s, "Sync", o.sync);
}

// The result ends with a slash, and the install code relies on that when it appends file names
// directly. Drive "/media/STICK" with folder "\Pelorin\Data\" gives "/media/STICK/Pelorin/Data/".
// An empty drive gives a path from the root, so the drive has to be checked before the folder is
// made, as the install run does.
std::string InstallTargetFolder(const InstallOptions& options) {
  std::string target = options.drive;
  if (target.empty() || target.back() != '/') target += '/';
  if (options.install_to_folder) {
    // A folder typed as on Windows ("Pelorin\Data") means the same folders here.
    std::string folder = options.folder;
    for (char& c : folder) {
      if (c == '\\') c = '/';
    }
    while (!folder.empty() && folder.front() == '/') folder.erase(0, 1);
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
    // A folder of nothing but slashes is empty by now and means the drive's root, without a
    // doubled slash.
    if (!folder.empty()) target += folder + "/";
  }
  return target;
}

}  // namespace pelorin
