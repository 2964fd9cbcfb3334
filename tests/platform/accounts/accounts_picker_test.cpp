/*
 * Checks how accounts are listed for picking, then filtered, resolved from typed text and joined.
 * Except for the joining test, each test first sets up the shared account world and returns at
 * once when RunInAccountWorld gives false. Listed names and SIDs are fed back into
 * LookupAccountKind and SidToAccountName, so name, kind and SID have to agree in both directions.
 * Filtering works on a listing already made, while resolving takes the typed text and the browse
 * flags directly.
 */
#include "platform/accounts/accounts_picker.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/support/accounts_test_support.h"
#include "platform/text_time/text.h"

namespace pelorin {
namespace {

using test::RunInAccountWorld;
using test::StandardAccountWorld;

const std::string kHost = test::kWorldHost;
// The three kinds only. kBrowseSingleSelection is added where a test needs it, since it changes
// how many names are joined, not which kinds are listed.
constexpr uint32_t kAll = kBrowseUsers | kBrowseGroups | kBrowseEveryone;

std::vector<std::string> Names(const std::vector<PickableAccount>& accounts) {
  std::vector<std::string> names;
  for (const PickableAccount& account : accounts) names.push_back(account.name);
  return names;
}

TEST(AccountPicker, ListsAccountsWhoseNamesRoundTrip) {
  if (!RunInAccountWorld(StandardAccountWorld())) return;
  const PickableAccounts listed = EnumeratePickableAccounts(kAll);
  EXPECT_TRUE(listed.complete);
  // Everyone, then users by name, then groups by name. Left out: alias (alice's uid under a
  // second name), "semi;colon", the private groups alice, bob, Dave and dave (their names mean
  // the users), the second "staff".
  const std::vector<std::string> expected = {
      "Everyone",       kHost + "\\alice",   kHost + "\\bob",           kHost + "\\carol",
      kHost + "\\Dave", kHost + "\\dave",    kHost + "\\EXAMPLE\\erin", kHost + "\\frank",
      kHost + "\\gina", kHost + "\\runner",  kHost + "\\devs",          kHost + "\\empty",
      kHost + "\\ops",  kHost + "\\runners", kHost + "\\staff"};
  const std::vector<std::string> names = Names(listed.accounts);
  // Both lists are sorted bytewise before the comparison, so that this check covers the contents
  // alone and does not depend on the locale. The order is checked separately below.
  std::vector<std::string> sorted_names = names;
  std::vector<std::string> sorted_expected = expected;
  std::sort(sorted_names.begin(), sorted_names.end());
  std::sort(sorted_expected.begin(), sorted_expected.end());
  EXPECT_EQ(sorted_names, sorted_expected);
  // Everyone, then the users, then the groups, each in the order of the user's locale.
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.front(), "Everyone");
  // The search skips the first entry because Everyone has the kind kGroup too and would be taken
  // for the first group. The check for an empty list above keeps begin() + 1 valid. In the
  // expected listing Everyone is at index 0, the nine users at 1 to 9, and first_group at 10.
  const auto first_group =
      std::find_if(listed.accounts.begin() + 1, listed.accounts.end(),
                   [](const PickableAccount& a) { return a.kind == AccountKind::kGroup; });
  EXPECT_TRUE(std::all_of(first_group, listed.accounts.end(),
                          [](const PickableAccount& a) { return a.kind == AccountKind::kGroup; }));
  const auto by_locale = [](const PickableAccount& a, const PickableAccount& b) {
    // Strictly less, as std::is_sorted requires; names that the locale holds equal pass in either
    // order.
    return AnsiCompareText(a.name, b.name) < 0;
  };
  EXPECT_TRUE(std::is_sorted(listed.accounts.begin() + 1, first_group, by_locale));
  EXPECT_TRUE(std::is_sorted(first_group, listed.accounts.end(), by_locale));

  for (const PickableAccount& account : listed.accounts) {
    SCOPED_TRACE(account.name);
    const AccountLookup lookup = LookupAccountKind(account.name);
    EXPECT_EQ(lookup.kind, account.kind);
    EXPECT_EQ(lookup.sid, account.sid);
    // A second name for the same uid would fail here: the SID of alias leads back to alice. That
    // is why the listing can hold one name per SID only.
    EXPECT_EQ(SidToAccountName(account.sid).name, account.name);
  }
  const auto alice = std::find_if(listed.accounts.begin(), listed.accounts.end(),
                                  [](const auto& a) { return a.name == kHost + "\\alice"; });
  // Ends the test when alice is missing, because the iterator is dereferenced next.
  ASSERT_NE(alice, listed.accounts.end());
  EXPECT_EQ(alice->description, "Alice Archer");
  EXPECT_EQ(alice->kind, AccountKind::kUser);
}

TEST(AccountPicker, FlagsChooseTheKinds) {
  if (!RunInAccountWorld(StandardAccountWorld())) return;
  // Shrinks a listing to one letter per run of equal kinds, so Everyone, nine users and five
  // groups give EUG. A user listed after the groups would give EUGU, so the string checks the
  // order as well as the choice.
  const auto kinds_of = [](uint32_t flags) {
    std::string kinds;
    for (const PickableAccount& account : EnumeratePickableAccounts(flags).accounts) {
      // The name is tested before the kind, since Everyone would otherwise count as G.
      const char kind = account.name == "Everyone"           ? 'E'
                        : account.kind == AccountKind::kUser ? 'U'
                                                             : 'G';
      if (kinds.empty() || kinds.back() != kind) kinds += kind;
    }
    return kinds;
  };
  EXPECT_EQ(kinds_of(kAll), "EUG");
  EXPECT_EQ(kinds_of(kAll | kBrowseSingleSelection), "EUG");
  EXPECT_EQ(kinds_of(kBrowseUsers), "U");
  EXPECT_EQ(kinds_of(kBrowseGroups), "G");
  EXPECT_EQ(kinds_of(kBrowseEveryone), "E");
  EXPECT_EQ(kinds_of(kBrowseGroups | kBrowseEveryone), "EG");
  EXPECT_EQ(kinds_of(0), "");
}

TEST(AccountPicker, LimitMarksTheListingIncomplete) {
  if (!RunInAccountWorld(StandardAccountWorld())) return;
  // The world has nine users, so a limit of 3 has to cut the listing short. The size is checked as
  // an upper bound, not as exactly 3.
  const PickableAccounts listed = EnumeratePickableAccounts(kBrowseUsers, 3);
  EXPECT_FALSE(listed.complete);
  EXPECT_LE(listed.accounts.size(), 3u);
  // A limit of 0 does not make a listing of Everyone alone incomplete.
  EXPECT_TRUE(EnumeratePickableAccounts(kBrowseEveryone, 0).complete);
}

TEST(AccountPicker, FilterMatchesNamesAndDescriptionsIgnoringCase) {
  if (!RunInAccountWorld(StandardAccountWorld())) return;
  const PickableAccounts listed = EnumeratePickableAccounts(kAll);
  using List = std::vector<std::string>;
  EXPECT_EQ(Names(FilterPickableAccounts(listed.accounts, "ALI")), List{kHost + "\\alice"});
  // The blanks around the text are ignored. The match comes from the description "Alice Archer",
  // as no listed name contains "archer".
  EXPECT_EQ(Names(FilterPickableAccounts(listed.accounts, " archer ")), List{kHost + "\\alice"});
  EXPECT_EQ(Names(FilterPickableAccounts(listed.accounts, "dave")),
            (List{kHost + "\\Dave", kHost + "\\dave"}));
  EXPECT_EQ(Names(FilterPickableAccounts(listed.accounts, "every")), List{"Everyone"});
  EXPECT_EQ(FilterPickableAccounts(listed.accounts, "").size(), listed.accounts.size());
  // Filter text is literal: read as a pattern, the star would have matched accounts.
  EXPECT_TRUE(FilterPickableAccounts(listed.accounts, "(*)").empty());
}

TEST(AccountPicker, ResolvesTypedNames) {
  if (!RunInAccountWorld(StandardAccountWorld())) return;
  struct Case {
    std::string typed;
    uint32_t flags;
    std::string name;  // empty: refused
  };
  // The flags judge the account that the name means. So bob is refused when only groups are
  // wanted, although a group bob exists. Blanks around the text are dropped, and the result
  // carries the full name with kHost. The explicit length 4 keeps the zero byte in the string,
  // which would be lost if it were built from the literal alone.
  const Case cases[] = {
      {"bob", kAll, kHost + "\\bob"},
      {" TESTHOST\\bob ", kAll, kHost + "\\bob"},
      {"staff", kAll, kHost + "\\staff"},
      {"staff", kBrowseUsers, ""},
      {"bob", kBrowseGroups, ""},
      {"everyone", kAll, "Everyone"},
      {"everyone", kBrowseUsers | kBrowseGroups, ""},
      {"alice", kBrowseGroups, ""},        // the name means the user, not the private group
      {"alias", kAll, kHost + "\\alice"},  // alice's uid: the account's own name
      {"semi;colon", kAll, ""},
      {"nobody-here", kAll, ""},
      {"OTHER\\bob", kAll, ""},
      {"*", kAll, ""},
      {std::string("bob\0", 4), kAll, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const auto resolved = ResolvePickableAccount(c.typed, c.flags);
    EXPECT_EQ(resolved ? resolved->name : "", c.name);
  }
  EXPECT_EQ(ResolvePickableAccount("alice", kAll)->description, "Alice Archer");
}

// Needs no account world, since the records are built by hand. HOST\b is chosen before HOST\a, so
// a join that sorted the names would fail.
TEST(AccountPicker, JoinsChosenNamesInOrder) {
  const PickableAccount a{AccountKind::kUser, "HOST\\a", {}, {}};
  const PickableAccount b{AccountKind::kGroup, "HOST\\b", {}, {}};
  const std::vector<PickableAccount> chosen = {b, a};
  EXPECT_EQ(JoinPickedAccounts(chosen, kAll), "HOST\\b;HOST\\a");
  // With single selection the first chosen name is returned and the rest is dropped without an
  // error.
  EXPECT_EQ(JoinPickedAccounts(chosen, kAll | kBrowseSingleSelection), "HOST\\b");
  EXPECT_EQ(JoinPickedAccounts(std::vector<PickableAccount>{a}, kAll), "HOST\\a");
  EXPECT_EQ(JoinPickedAccounts({}, kAll), "");
}

}  // namespace
}  // namespace pelorin
