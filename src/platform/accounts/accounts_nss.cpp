#include "platform/accounts/accounts_nss.h"

#include <grp.h>
#include <pwd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

namespace pelorin::nss {

namespace {

constexpr size_t kFirstBufferSize = 1024;
constexpr size_t kMaxBufferSize = size_t{1} << 20;
constexpr int kMaxInterruptions = 100;
// getgrouplist gives at most NGROUPS_MAX (65536) groups on Linux.
constexpr int kMaxGroups = 65536;

// Runs one reentrant NSS call (getpwnam_r and kin), growing its buffer while it is too small.
// Returns the call's result code; `result` is set when an entry was found.
template <typename Raw, typename Call>
int CallReentrant(Call call, Raw& raw, Raw*& result, std::vector<char>& buffer) {
  size_t size = kFirstBufferSize;
  int interruptions = 0;
  while (true) {
    buffer.resize(size);
    result = nullptr;
    const int rc = call(&raw, buffer.data(), buffer.size(), &result);
    if (rc == EINTR && ++interruptions < kMaxInterruptions) continue;
    if (rc == ERANGE && size < kMaxBufferSize) {
      size *= 2;
      continue;
    }
    return rc;
  }
}

// POSIX lets these codes stand for "no such entry" besides 0.
bool MeansNotFound(int rc) {
  return rc == 0 || rc == ENOENT || rc == ESRCH || rc == EBADF || rc == EPERM;
}

template <typename Entry, typename Raw, typename Convert>
Query<Entry> Finish(int rc, const Raw* result, Convert convert) {
  Query<Entry> query;
  if (rc == 0 && result != nullptr) {
    query.entry = convert(*result);
  } else if (!MeansNotFound(rc)) {
    query.error = rc;
  }
  return query;
}

UserEntry ToUser(const passwd& pw) {
  return {pw.pw_name ? pw.pw_name : "", pw.pw_uid, pw.pw_gid, pw.pw_gecos ? pw.pw_gecos : ""};
}

GroupEntry ToGroup(const group& gr) { return {gr.gr_name ? gr.gr_name : "", gr.gr_gid}; }

// Names go to C calls: one with a NUL inside would be cut there and name another account.
bool HasNul(std::string_view name) { return name.find('\0') != std::string_view::npos; }

// The enumeration position of getpwent/getgrent is state of the C library shared by the whole
// process.
std::mutex& EnumerationMutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

Query<UserEntry> FindUserByName(std::string_view name) {
  if (HasNul(name)) return {};
  const std::string key(name);
  passwd raw{};
  passwd* result = nullptr;
  std::vector<char> buffer;
  const int rc = CallReentrant(
      [&](passwd* p, char* b, size_t n, passwd** r) { return getpwnam_r(key.c_str(), p, b, n, r); },
      raw, result, buffer);
  return Finish<UserEntry>(rc, result, ToUser);
}

Query<UserEntry> FindUserById(uid_t uid) {
  passwd raw{};
  passwd* result = nullptr;
  std::vector<char> buffer;
  const int rc = CallReentrant(
      [&](passwd* p, char* b, size_t n, passwd** r) { return getpwuid_r(uid, p, b, n, r); }, raw,
      result, buffer);
  return Finish<UserEntry>(rc, result, ToUser);
}

Query<GroupEntry> FindGroupByName(std::string_view name) {
  if (HasNul(name)) return {};
  const std::string key(name);
  group raw{};
  group* result = nullptr;
  std::vector<char> buffer;
  const int rc = CallReentrant(
      [&](group* g, char* b, size_t n, group** r) { return getgrnam_r(key.c_str(), g, b, n, r); },
      raw, result, buffer);
  return Finish<GroupEntry>(rc, result, ToGroup);
}

Query<GroupEntry> FindGroupById(gid_t gid) {
  group raw{};
  group* result = nullptr;
  std::vector<char> buffer;
  const int rc = CallReentrant(
      [&](group* g, char* b, size_t n, group** r) { return getgrgid_r(gid, g, b, n, r); }, raw,
      result, buffer);
  return Finish<GroupEntry>(rc, result, ToGroup);
}

std::optional<std::vector<gid_t>> GroupIdsOfUser(const std::string& name, gid_t primary) {
  if (HasNul(name)) return std::nullopt;
  int capacity = 64;
  std::vector<gid_t> gids;
  while (true) {
    gids.resize(static_cast<size_t>(capacity));
    int count = capacity;
    if (getgrouplist(name.c_str(), primary, gids.data(), &count) >= 0) {
      gids.resize(static_cast<size_t>(std::clamp(count, 0, capacity)));
      break;
    }
    // Too small: the call gave the count it needs (some versions give nothing useful).
    if (capacity >= kMaxGroups) return std::nullopt;
    capacity = std::min(kMaxGroups, std::max(count, capacity * 2));
  }
  // The primary group first, then every other group once, in the system's order.
  std::vector<gid_t> ordered{primary};
  for (const gid_t gid : gids) {
    if (std::find(ordered.begin(), ordered.end(), gid) == ordered.end()) ordered.push_back(gid);
  }
  return ordered;
}

// Walks one NSS database with its reentrant getter, growing the buffer when an entry does not
// fit; an error other than the end of the list, or reaching `limit`, marks the list incomplete.
template <typename Entry, typename Getter, typename Convert, typename Out>
void EnumerateEntries(Getter get, Convert convert, std::vector<char>& buffer, size_t limit,
                      std::vector<Out>& out, bool& complete) {
  while (true) {
    Entry raw{};
    Entry* entry = nullptr;
    const int rc = get(&raw, buffer.data(), buffer.size(), &entry);
    if (rc == ERANGE && buffer.size() < kMaxBufferSize) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (rc != 0 || entry == nullptr) {
      if (rc != ENOENT && rc != 0) complete = false;
      break;
    }
    if (out.size() >= limit) {
      complete = false;
      break;
    }
    out.push_back(convert(*entry));
  }
}

Enumeration EnumerateAccounts(bool users, bool groups, size_t limit) {
  std::lock_guard lock(EnumerationMutex());
  Enumeration result;
  std::vector<char> buffer(kFirstBufferSize);
  if (users) {
    setpwent();
    EnumerateEntries<passwd>(getpwent_r, ToUser, buffer, limit, result.users, result.complete);
    endpwent();
  }
  if (groups) {
    setgrent();
    EnumerateEntries<group>(getgrent_r, ToGroup, buffer, limit, result.groups, result.complete);
    endgrent();
  }
  return result;
}

}  // namespace pelorin::nss
