#pragma once

// Thread-safe lookups in the system's account databases (the reentrant NSS calls), used by the
// account services. Internal to src/platform.

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelorin::nss {

struct UserEntry {
  std::string name;
  uid_t uid = 0;
  gid_t gid = 0;
  std::string gecos;
};

struct GroupEntry {
  std::string name;
  gid_t gid = 0;
};

// The outcome of one lookup: an entry, nothing (error 0: no such account), or a failure of the
// lookup itself (error: the errno value).
template <typename Entry>
struct Query {
  std::optional<Entry> entry;
  int error = 0;
};

Query<UserEntry> FindUserByName(std::string_view name);
Query<UserEntry> FindUserById(uid_t uid);
Query<GroupEntry> FindGroupByName(std::string_view name);
Query<GroupEntry> FindGroupById(gid_t gid);

// The gids of the groups of a user (getgrouplist), primary group first, each once; nothing
// when the list cannot be had.
std::optional<std::vector<gid_t>> GroupIdsOfUser(const std::string& name, gid_t primary);

// Every user and group the system enumerates (getpwent/getgrent), at most `limit` of each;
// `complete` is false when the limit cut the list. Directories often do not enumerate at all,
// so the lists may miss accounts that the lookups above find.
struct Enumeration {
  std::vector<UserEntry> users;
  std::vector<GroupEntry> groups;
  bool complete = true;
};
Enumeration EnumerateAccounts(bool users, bool groups, size_t limit);

}  // namespace pelorin::nss
