/*
 * Checks that a SidNameCache asks its lookup once per SID and keeps the answer until it is
 * cleared. The second argument of NameOf decides about failures: with false a failed lookup gives
 * an empty name, with true it throws and leaves no entry. The fixture puts a counting lookup
 * behind the cache, so the call counts show whether an answer was remembered. The last test uses
 * the program's own cache instead.
 */
#include "platform/accounts/accounts_sid_cache.h"

#include <gtest/gtest.h>

#include <map>

namespace pelorin {
namespace {

// A lookup that counts its calls and knows two SIDs.
struct CountingLookup {
  std::map<std::string, int> calls;
  AccountName operator()(std::string_view sid) {
    // Counted before the outcome is known, so failed lookups show up too.
    ++calls[std::string(sid)];
    if (sid == Sid::ForUser(1).Bytes()) return {"HOST\\one", {}};
    if (sid == Sid::ForGroup(2).Bytes()) return {"HOST\\two", {}};
    if (!Sid::FromBytes(sid)) return {{}, AccountStatus::Failure(kErrorInvalidSid)};
    return {{}, AccountStatus::Failure(kErrorNoneMapped)};
  }
};

class SidNameCacheTest : public ::testing::Test {
 protected:
  CountingLookup lookup_;
  // The lambda reaches the fixture's own lookup_ through this, so the counts are not lost in a
  // copy. lookup_ is declared first and therefore outlives the cache that calls it.
  SidNameCache cache_{[this](std::string_view sid) { return lookup_(sid); }};
};

TEST_F(SidNameCacheTest, LooksUpEachSidOnceUntilCleared) {
  const std::string one = Sid::ForUser(1).Bytes();
  const std::string two = Sid::ForGroup(2).Bytes();
  // Both SIDs are asked for with either flag, in opposite order: a success is remembered the same
  // way for both.
  EXPECT_EQ(cache_.NameOf(one, true), "HOST\\one");
  EXPECT_EQ(cache_.NameOf(two, false), "HOST\\two");
  EXPECT_EQ(cache_.NameOf(one, false), "HOST\\one");
  EXPECT_EQ(cache_.NameOf(two, true), "HOST\\two");
  EXPECT_EQ(lookup_.calls[one], 1);
  EXPECT_EQ(lookup_.calls[two], 1);
  EXPECT_EQ(cache_.Size(), 2u);

  cache_.Clear();
  EXPECT_EQ(cache_.Size(), 0u);
  EXPECT_EQ(cache_.NameOf(one, false), "HOST\\one");
  EXPECT_EQ(lookup_.calls[one], 2);
}

TEST_F(SidNameCacheTest, FailureWithoutRaisingIsRememberedAsEmpty) {
  const std::string unknown = Sid::ForUser(99).Bytes();
  EXPECT_EQ(cache_.NameOf(unknown, false), "");
  // From the cache now: empty even when the caller wants errors raised.
  EXPECT_EQ(cache_.NameOf(unknown, true), "");
  EXPECT_EQ(lookup_.calls[unknown], 1);
}

TEST_F(SidNameCacheTest, RaisingFailureIsNotRemembered) {
  const std::string unknown = Sid::ForUser(99).Bytes();
  for (int attempt = 1; attempt <= 2; ++attempt) {
    try {
      cache_.NameOf(unknown, true);
      ADD_FAILURE() << "no error";
    } catch (const AccountError& error) {
      EXPECT_EQ(error.Code(), kErrorNoneMapped);
      EXPECT_EQ(error.Message(), AccountErrorText(kErrorNoneMapped));
    }
    // The count rises with each attempt, which shows that the throwing call stored nothing and the
    // next one looked the SID up again.
    EXPECT_EQ(lookup_.calls[unknown], attempt);
  }
  EXPECT_EQ(cache_.Size(), 0u);
}

// Malformed bytes match no entry, so remembering them would only grow the cache call by call.
TEST_F(SidNameCacheTest, MalformedBytesAreNeverRemembered) {
  for (int i = 0; i < 3; ++i) EXPECT_EQ(cache_.NameOf("junk", false), "");
  EXPECT_EQ(cache_.Size(), 0u);
  EXPECT_THROW(cache_.NameOf("", true), AccountError);
}

TEST(SidToNameCached, EveryoneThroughTheProgramsCache) {
  // This cache outlives a single test, so entries left by others would spoil the size checked
  // below.
  ClearSidNameCache();
  EXPECT_EQ(SidToNameCached(Sid::Everyone().Bytes(), true), "Everyone");
  EXPECT_EQ(GlobalSidNameCache().Size(), 1u);
  ClearSidNameCache();
  EXPECT_EQ(GlobalSidNameCache().Size(), 0u);
}

}  // namespace
}  // namespace pelorin
