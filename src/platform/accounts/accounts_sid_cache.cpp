/*
 * Serves account names by SID from a mutex-guarded list, calling the lookup only when no entry
 * matches. The lock stays held during that lookup, so concurrent requests for one SID don't repeat
 * it, and the lookup must not call back into the same cache.
 */
#include "platform/accounts/accounts_sid_cache.h"

#include <algorithm>

#include "platform/accounts/sid.h"

namespace pelorin {

SidNameCache::SidNameCache(Lookup lookup) : lookup_(std::move(lookup)) {}

std::string SidNameCache::NameOf(std::string_view sid, bool raise_on_error) {
  std::lock_guard lock(mutex_);
  const auto cached = std::find_if(records_.begin(), records_.end(), [&](const TSidRec& record) {
    return EqualSid(record.Sid, sid);
  });
  if (cached != records_.end()) return cached->Name;

  AccountName found = lookup_(sid);
  if (found.name.empty()) {
    // A lookup may report success yet give no name; the exception below still needs an error code.
    if (found.status.ok()) found.status = AccountStatus::Failure(kErrorNoneMapped);
    if (raise_on_error) throw AccountError(found.status);
    // Malformed bytes would match no entry later and pile up as new ones.
    if (!Sid::FromBytes(sid)) return {};
  }
  records_.push_back({std::string(sid), found.name});
  return found.name;
}

void SidNameCache::Clear() {
  std::lock_guard lock(mutex_);
  records_.clear();
}

size_t SidNameCache::Size() const {
  std::lock_guard lock(mutex_);
  return records_.size();
}

SidNameCache& GlobalSidNameCache() {
  // Built on the first call; C++ makes that initialization thread-safe.
  static SidNameCache cache;
  return cache;
}

std::string SidToNameCached(std::string_view sid, bool raise_on_error) {
  return GlobalSidNameCache().NameOf(sid, raise_on_error);
}

void ClearSidNameCache() { GlobalSidNameCache().Clear(); }

}  // namespace pelorin
