/*
 * Keeps the list of database folders, loads and saves it, and picks file names for new databases.
 * LoadDatabaseFolders fills the shared vector from policy, then from the user's settings, then
 * from the default; SaveDatabaseFolders writes back only the entries not fixed by policy.
 * NewDatabaseFileName reads the same vector when the caller gives no folder, so the list has to be
 * loaded before that. The ForceFolder functions wrap CreateFolders and turn its SystemError into
 * an Exception with a message to show.
 */
#include "platform/settings/database_locations.h"

#include <sys/stat.h>

#include "crypto/exception.h"
#include "platform/files/path_exists.h"
#include "platform/program/app_paths.h"
#include "platform/program/program_paths.h"
#include "platform/settings/config_dirs.h"
#include "platform/settings/policies.h"
#include "platform/settings/registry.h"
#include "platform/settings/settings_store.h"
#include "platform/system/system_error.h"

namespace pelorin {

namespace {

constexpr const char kFoldersSection[] = "DBFolders";
// Bound of the search for a free name, so that a folder full of names cannot hang the program.
constexpr int kMaxNameNumber = 1000000;

std::string WithoutTrailingSeparator(std::string path) {
  while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  return path;
}

// Appends to `list` and tells whether it found at least one folder. The numbering must have no
// gap: with DBFolder1 and DBFolder3 only the first is read. A key without DBFolder1 gives false,
// so the caller goes on to the machine's policy.
bool LoadPolicyFolders(RegistryRoot root, std::vector<DatabaseFolder>& list) {
  if (!registry::KeyExists(root, kPolicyFoldersKey)) return false;
  bool found = false;
  for (int i = 1;; ++i) {
    const auto value =
        registry::QueryValue(root, kPolicyFoldersKey, "DBFolder" + std::to_string(i));
    // A value that is not text ends the list like a missing one.
    if (!value || value->type != RegValueType::String) break;
    list.push_back({value->text, true});
    found = true;
  }
  return found;
}

}  // namespace

std::vector<DatabaseFolder>& DatabaseFolders() {
  static std::vector<DatabaseFolder> folders;
  return folders;
}

void LoadDatabaseFolders() {
  std::vector<DatabaseFolder>& list = DatabaseFolders();
  list.clear();
  try {
    // Entries appended before an exception stay in the list.
    if (!LoadPolicyFolders(RegistryRoot::CurrentUser, list)) {
      LoadPolicyFolders(RegistryRoot::LocalMachine, list);
    }
  } catch (const Exception&) {
    // Policy folders that cannot be read are skipped; the other sources follow.
  }
  if (!GetPolicyBool("DisableUserLocations", false)) {
    SettingsGroup group(false);
    if (group) {
      SettingsStore& store = AppSettings();
      const int count = store.ReadInteger(kFoldersSection, "Count", 0);
      for (int i = 1; i <= count; ++i) {
        const std::string path = WithoutTrailingSeparator(
            ExpandAppPath(store.ReadString(kFoldersSection, "Folder" + std::to_string(i), "")));
        if (!path.empty()) list.push_back({path, false});
      }
    }
  }
  // Runs after the group above has gone out of scope, as DefaultDatabasesFolder opens its own.
  // From here on the list has at least one entry.
  if (list.empty()) list.push_back({DefaultDatabasesFolder(), false});
}

// Numbers the user's folders afresh, without gaps: a policy folder followed by a and b is stored
// as Folder1 = a, Folder2 = b, Count = 2. The default folder that LoadDatabaseFolders adds to an
// empty list is not marked as policy, so it is written too.
void SaveDatabaseFolders() {
  SettingsGroup group(true);
  if (!group) return;
  SettingsStore& store = AppSettings();
  int count = 0;
  for (const DatabaseFolder& folder : DatabaseFolders()) {
    if (folder.fixed_by_policy) continue;
    ++count;
    store.WriteString(kFoldersSection, "Folder" + std::to_string(count),
                      CollapseAppPath(folder.path));
  }
  store.WriteInteger(kFoldersSection, "Count", count);
}

std::string DefaultDatabasesFolder() {
  std::string path;
  {
    SettingsGroup group(false);
    if (group) path = ExpandAppPath(AppSettings().ReadString("", "DefBasesPath", ""));
  }
  if (!path.empty()) return WithoutTrailingSeparator(path);
  const std::string data = UserDataFolder();
  if (data.size() > 1 && data.front() == '/') return data + "/Bases";
  const std::string program = ProgramFolder();
  return (program == "/" ? std::string() : program) + "/Bases";
}

std::string NewDatabaseFileName(const std::optional<std::string>& folder,
                                const std::string& name_template,
                                const std::function<bool(const std::string& path)>& is_listed) {
  // For "a*b*.dat" the first star is at 1 and the search from 2 finds another at 3, which is
  // refused. Without a star the second search finds nothing either, and the template passes as a
  // fixed name.
  const size_t star = name_template.find('*');
  if (name_template.find('*', star == std::string::npos ? 0 : star + 1) != std::string::npos &&
      star != std::string::npos) {
    throw Exception("The database file name template \"" + name_template +
                    "\" holds more than one \"*\"");
  }
  if (name_template.empty() || name_template.find('/') != std::string::npos ||
      name_template.find('\\') != std::string::npos) {
    throw Exception("The database file name template \"" + name_template + "\" is not a file name");
  }

  std::string target;
  if (folder) {
    target = *folder;
  } else {
    // When no folder exists the loop runs out and `target` keeps the last entry.
    for (const DatabaseFolder& entry : DatabaseFolders()) {
      target = ExpandAppPath(entry.path);
      if (FolderExists(target)) break;
    }
  }
  // An empty target gets no slash, which would turn the name into one in the root folder.
  if (!target.empty() && target.back() != '/') target += '/';

  auto taken = [&](const std::string& candidate) {
    return PathExists(candidate, Links::DoNotFollow, LookupFailure::CountsAsPresent) ||
           (is_listed && is_listed(candidate));
  };
  // A fixed name has a single candidate, so there is no other number to try when it is taken.
  if (star == std::string::npos) {
    const std::string candidate = target + name_template;
    if (taken(candidate)) throw Exception("No free database file name for " + candidate);
    return candidate;
  }
  // "RJV*.dat" splits into "RJV" and ".dat", giving RJV1.dat, then RJV2.dat if the first is taken.
  // The file is not created here, so the name is not reserved.
  const std::string head = name_template.substr(0, star);
  const std::string tail = name_template.substr(star + 1);
  for (int n = 1; n <= kMaxNameNumber; ++n) {
    const std::string candidate = target + head + std::to_string(n) + tail;
    if (!taken(candidate)) return candidate;
  }
  throw Exception("No free database file name in " + target);
}

namespace {

void ForceFolderWithMode(const std::string& path, mode_t mode) {
  try {
    // CreateFolders splits at "/" only, so a trailing backslash left on the path would become part
    // of the last folder's name.
    CreateFolders(WithoutTrailingSeparator(path), mode);
  } catch (const SystemError& error) {
    throw Exception("Cannot create folder: " + path + "\r" + SystemErrorText(error.ErrorNumber()));
  }
}

}  // namespace

// The umask narrows this mode: with 022 the new folders get 0755.
void ForceFolder(const std::string& path) { ForceFolderWithMode(path, 0777); }

void ForcePrivateFolder(const std::string& path) { ForceFolderWithMode(path, 0700); }

}  // namespace pelorin
