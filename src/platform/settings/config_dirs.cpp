/*
 * Works out where settings and data live for the current user and the machine, and creates such
 * folders on demand. Each lookup tries environment variables through AbsoluteEnv first and then
 * falls back to a fixed path or one below HomeFolder. The account database, read through
 * AccountEntry, supplies the home folder when HOME is unusable and the user name, which is cached
 * under a lock.
 */
#include "platform/settings/config_dirs.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/system/system_error.h"

namespace pelorin {

namespace {

// An unset or relative value gives an empty string, which callers treat as not set. "/data//"
// becomes "/data", while "/" stays whole.
std::string AbsoluteEnv(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') return {};
  std::string text(value);
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// The pointers in `entry` point into `buffer`, so the caller must keep the buffer as long as it
// uses them. A return of 0 with a null result means that the uid has no account.
bool AccountEntry(passwd& entry, std::vector<char>& buffer) {
  passwd* result = nullptr;
  buffer.resize(16384);
  return ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 &&
         result != nullptr;
}

std::string LookUpUserName(uid_t uid) {
  passwd entry{};
  std::vector<char> buffer;
  if (AccountEntry(entry, buffer) && entry.pw_name) {
    const std::string name = entry.pw_name;
    if (!name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos) {
      return name;
    }
  }
  return std::to_string(uid);
}

}  // namespace

std::string HomeFolder() {
  std::string home = AbsoluteEnv("HOME");
  if (!home.empty()) return home;
  passwd entry{};
  std::vector<char> buffer;
  if (AccountEntry(entry, buffer) && entry.pw_dir && entry.pw_dir[0] == '/') return entry.pw_dir;
  return "/";
}

std::string UserConfigFolder() {
  if (std::string dir = AbsoluteEnv("PELORIN_CONFIG_DIR"); !dir.empty()) return dir;
  if (std::string dir = AbsoluteEnv("XDG_CONFIG_HOME"); !dir.empty()) return dir + "/pelorin";
  const std::string home = HomeFolder();
  // A home of "/" is dropped so that the path does not begin with "//".
  return (home == "/" ? std::string() : home) + "/.config/pelorin";
}

std::string SystemConfigFolder() {
  if (std::string dir = AbsoluteEnv("PELORIN_SYSTEM_DIR"); !dir.empty()) return dir;
  return "/etc/pelorin";
}

std::string UserDataHome() {
  if (std::string dir = AbsoluteEnv("XDG_DATA_HOME"); !dir.empty()) return dir;
  const std::string home = HomeFolder();
  return (home == "/" ? std::string() : home) + "/.local/share";
}

std::string UserDataFolder() { return UserDataHome() + "/pelorin"; }

// The account database is asked once per uid: every registry read of a policy key names the
// policy file by the user, and an account lookup through the name services costs far more
// than the read it serves (a folder refresh reads the file-name template policy).
std::string CurrentUserName() {
  static std::mutex mutex;
  static bool known = false;
  static uid_t known_uid = 0;
  static std::string known_name;
  const uid_t uid = ::getuid();
  std::lock_guard lock(mutex);
  if (!known || known_uid != uid) {
    known_name = LookUpUserName(uid);
    known_uid = uid;
    known = true;
  }
  // The copy is made before the lock is released, so another thread cannot change the name
  // meanwhile.
  return known_name;
}

// Makes each prefix in turn: "/a/b" gives "/a", then "/a/b" when no further slash is found.
// Searching from pos + 1 skips the leading slash. The umask still applies to `mode`.
void CreateFolders(const std::string& folder, mode_t mode) {
  if (folder.empty()) return;
  size_t pos = 0;
  while (pos != std::string::npos) {
    pos = folder.find('/', pos + 1);
    const std::string part = folder.substr(0, pos);
    if (part.empty()) continue;
    if (::mkdir(part.c_str(), mode) != 0 && errno != EEXIST) {
      ThrowLastSystemError("Cannot create folder " + part);
    }
  }
  // EEXIST is also what mkdir reports for a plain file or a dangling link, so the final path is
  // checked here; a link to a folder passes.
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0) ThrowLastSystemError("Cannot create folder " + folder);
  if (!S_ISDIR(st.st_mode)) throw SystemError("Cannot create folder " + folder, ENOTDIR);
}

}  // namespace pelorin
