#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/accounts/accounts.h"

namespace pelorin {

// One entry of the SID-name cache: the SID's bytes and its account name, empty when the lookup
// found none.
struct TSidRec {
  std::string Sid;
  std::string Name;
};

// Account names by SID, looked up once per SID until the cache is cleared (the program clears it
// whenever it rebuilds its tree of databases, so renamed accounts show their new names). A
// failed lookup that does not raise is remembered as an empty name.
class SidNameCache {
 public:
  using Lookup = std::function<AccountName(std::string_view sid)>;

  explicit SidNameCache(Lookup lookup = SidToAccountName);

  // The account name of `sid`. When there is none: with `raise_on_error` an AccountError with
  // the lookup's code, and nothing is remembered; without it the empty name, which is
  // remembered. Bytes that are no SID are never remembered.
  std::string NameOf(std::string_view sid, bool raise_on_error);
  void Clear();
  size_t Size() const;

 private:
  mutable std::mutex mutex_;
  Lookup lookup_;
  std::vector<TSidRec> records_;
};

// The program's one cache. Any thread may use it: the cache locks its own mutex around every
// look-up and change.
SidNameCache& GlobalSidNameCache();

// The engine's SID callback: the account name of a SID through the program's cache.
std::string SidToNameCached(std::string_view sid, bool raise_on_error);
void ClearSidNameCache();

}  // namespace pelorin
