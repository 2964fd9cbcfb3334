/*
 * Checks account names, SIDs, group lists and the workstation user, mostly with tables of cases.
 * The first two tests work on plain text; the others set up the shared account world and return
 * when RunInAccountWorld gives false. Names are turned into SIDs and SIDs into names, and the
 * results are compared with each other. LookupAccountKind, SidToAccountName and GetWorkstationUser
 * report a failure in a status, while GetAccountGroups throws AccountError, so the tests check the
 * codes in two ways.
 */
#include "platform/accounts/accounts.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/support/accounts_test_support.h"

namespace pelorin {
namespace {

using test::RunInAccountWorld;
using test::StandardAccountWorld;

const std::string kHost = test::kWorldHost;

TEST(AccountNames, SplitAtTheFirstBackslash) {
  struct Case {
    std::string_view account, domain, name;
    // Tells an empty domain from a missing one: "\alice" and "alice" both give an empty domain and
    // the name alice, and differ in this flag alone.
    bool has_domain;
  };
  // HOST\EXAMPLE\erin shows why the first backslash counts: the name part is EXAMPLE\erin. A split
  // at the last one would give the domain HOST\EXAMPLE and lose part of the user's name.
  const Case cases[] = {
      {"HOST\\alice", "HOST", "alice", true},
      {"\\alice", "", "alice", true},
      {"HOST\\", "HOST", "", true},
      {"alice", "", "alice", false},
      {"HOST\\EXAMPLE\\erin", "HOST", "EXAMPLE\\erin", true},
      {"", "", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.account));
    const AccountNameParts parts = SplitAccountName(c.account);
    EXPECT_EQ(parts.domain, c.domain);
    EXPECT_EQ(parts.name, c.name);
    EXPECT_EQ(parts.has_domain, c.has_domain);
  }
}

TEST(AccountNames, WellFormedNames) {
  EXPECT_TRUE(IsWellFormedAccountName("alice"));
  EXPECT_TRUE(IsWellFormedAccountName("EXAMPLE\\erin"));
  EXPECT_TRUE(IsWellFormedAccountName("Domain Users (EU)*"));
  // Bytes above 0x7F are allowed, here the two UTF-8 bytes of an accented e.
  EXPECT_TRUE(IsWellFormedAccountName("jos\xC3\xA9"));
  // The limit is inclusive: exactly kMaxAccountNameLength characters pass, one more is refused.
  EXPECT_TRUE(IsWellFormedAccountName(std::string(kMaxAccountNameLength, 'a')));
  EXPECT_FALSE(IsWellFormedAccountName(""));
  EXPECT_FALSE(IsWellFormedAccountName(std::string(kMaxAccountNameLength + 1, 'a')));
  // The explicit length 6 keeps the zero byte inside the view. Built from the literal alone, the
  // view would end after "ali" and be well formed.
  EXPECT_FALSE(IsWellFormedAccountName(std::string_view("ali\0ce", 6)));
  EXPECT_FALSE(IsWellFormedAccountName("ali\nce"));
  // 0x7F is the delete character, a control character although it lies above the printable range.
  EXPECT_FALSE(IsWellFormedAccountName("ali\x7f"));
}

TEST(AccountLookup, KindsAndSidsOfNames) {
  if (!RunInAccountWorld(StandardAccountWorld())) return;
  // The expected names are built from kHost, so the cases below mean nothing unless it is the
  // local domain.
  ASSERT_EQ(LocalAccountDomain(), kHost);
  struct Case {
    std::string account;
    // kOther with kErrorNoneMapped stands for a well-formed name without an account, kFailed for a
    // name that is refused as such.
    AccountKind kind;
    std::string sid;  // text form, empty for none
    uint32_t code;
  };
  const std::string long_name(kMaxAccountNameLength, 'z');
  const Case cases[] = {
      {kHost + "\\alice", AccountKind::kUser, "S-1-22-1-61001", 0},
      {"TESTHOST\\alice", AccountKind::kUser, "S-1-22-1-61001", 0},
      {"alice", AccountKind::kUser, "S-1-22-1-61001", 0},
      {"\\alice", AccountKind::kUser, "S-1-22-1-61001", 0},
      {kHost + "\\staff", AccountKind::kGroup, "S-1-22-2-61100", 0},
      {"empty", AccountKind::kGroup, "S-1-22-2-61103", 0},
      // Names are exact: Dave and dave are two accounts, ALICE is none.
      {kHost + "\\Dave", AccountKind::kUser, "S-1-22-1-61004", 0},
      {kHost + "\\dave", AccountKind::kUser, "S-1-22-1-61005", 0},
      {kHost + "\\ALICE", AccountKind::kOther, "", kErrorNoneMapped},
      {kHost + "\\EXAMPLE\\erin", AccountKind::kUser, "S-1-22-1-61006", 0},
      {"Everyone", AccountKind::kGroup, "S-1-1-0", 0},
      {"EVERYONE", AccountKind::kGroup, "S-1-1-0", 0},
      {kHost + "\\Everyone", AccountKind::kOther, "", kErrorNoneMapped},
      {kHost + "\\nobody-here", AccountKind::kOther, "", kErrorNoneMapped},
      {"OTHER\\alice", AccountKind::kOther, "", kErrorNoneMapped},
      {kHost + ".example.org\\alice", AccountKind::kOther, "", kErrorNoneMapped},
      // Patterns of other lookups are plain characters here.
      {kHost + "\\*", AccountKind::kOther, "", kErrorNoneMapped},
      {kHost + "\\a*", AccountKind::kOther, "", kErrorNoneMapped},
      {kHost + "\\(staff)", AccountKind::kOther, "", kErrorNoneMapped},
      {kHost + "\\staff)(cn=*", AccountKind::kOther, "", kErrorNoneMapped},
      {kHost + "\\" + long_name, AccountKind::kOther, "", kErrorNoneMapped},
      {kHost + "\\" + long_name + "z", AccountKind::kFailed, "", kErrorInvalidAccountName},
      {kHost + "\\", AccountKind::kFailed, "", kErrorInvalidAccountName},
      {"", AccountKind::kFailed, "", kErrorInvalidAccountName},
      {kHost + std::string("\\alice\0x", 8), AccountKind::kFailed, "", kErrorInvalidAccountName},
      {kHost + "\\alice\n", AccountKind::kFailed, "", kErrorInvalidAccountName},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.account);
    const AccountLookup lookup = LookupAccountKind(c.account);
    EXPECT_EQ(lookup.kind, c.kind);
    EXPECT_EQ(lookup.status.code, c.code);
    // A message is there exactly when the code is an error, so callers can rely on either.
    EXPECT_EQ(lookup.status.ok(), lookup.status.message.empty());
    if (c.sid.empty()) {
      EXPECT_TRUE(lookup.sid.empty());
    } else {
      // Must hold before the next line dereferences the result, as FromBytes gives an empty one
      // for bytes that are no SID.
      ASSERT_TRUE(Sid::FromBytes(lookup.sid));
      // Compared as text so that the ids can be read in the table: S-1-22-1-61001 is user 61001
      // and S-1-22-2-61100 is group 61100.
      EXPECT_EQ(Sid::FromBytes(lookup.sid)->ToString(), c.sid);
    }
  }
}

// Where a user and a group share a name, the name means the user; the group keeps its SID, whose
// name then leads to the user.
TEST(AccountLookup, PrivateGroupNameMeansTheUser) {
  if (!RunInAccountWorld(StandardAccountWorld())) return;
  const AccountLookup lookup = LookupAccountKind(kHost + "\\alice");
  EXPECT_EQ(lookup.kind, AccountKind::kUser);
  EXPECT_EQ(lookup.sid, Sid::ForUser(61001).Bytes());
  EXPECT_EQ(SidToAccountName(Sid::ForGroup(61001).Bytes()).name, kHost + "\\alice");
}

TEST(AccountLookup, SidsAndNamesRoundTrip) {
  if (!RunInAccountWorld(StandardAccountWorld())) return;
  struct Case {
    Sid sid;
    std::string name;
  };
  // Group 61001 could not stand in this table: its SID leads to the name of alice, and that name
  // leads to the SID of user 61001, not back to the group.
  const Case cases[] = {
      {Sid::ForUser(61001), kHost + "\\alice"},
      {Sid::ForUser(61002), kHost + "\\bob"},
      {Sid::ForUser(61004), kHost + "\\Dave"},
      {Sid::ForUser(61005), kHost + "\\dave"},
      {Sid::ForUser(61006), kHost + "\\EXAMPLE\\erin"},
      {Sid::ForGroup(61100), kHost + "\\staff"},
      {Sid::ForGroup(61101), kHost + "\\devs"},
      {Sid::ForGroup(61103), kHost + "\\empty"},
      {Sid::Everyone(), "Everyone"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const AccountName found = SidToAccountName(c.sid.Bytes());
    EXPECT_TRUE(found.status.ok()) << found.status.message;
    EXPECT_EQ(found.name, c.name);
    EXPECT_EQ(LookupAccountKind(found.name).sid, c.sid.Bytes());
  }
}

TEST(AccountLookup, SidsWithoutAccounts) {
  if (!RunInAccountWorld(StandardAccountWorld())) return;
  struct Case {
    std::string bytes;
    uint32_t code;
  };
  // A valid SID without an account and bytes that are no SID have different codes.
  // S-1-22-1-61001-7 starts like the SID of alice but has one part more, so a lookup that compared
  // only the beginning would wrongly find her.
  const Case cases[] = {
      {Sid::ForUser(4242).Bytes(), kErrorNoneMapped},
      {Sid::ForGroup(61999).Bytes(), kErrorNoneMapped},
      {Sid::Parse("S-1-5-32-544")->Bytes(), kErrorNoneMapped},
      {Sid::Parse("S-1-22-1-61001-7")->Bytes(), kErrorNoneMapped},
      {"", kErrorInvalidSid},
      {"\x01\x01", kErrorInvalidSid},
  };
  for (const Case& c : cases) {
    const AccountName found = SidToAccountName(c.bytes);
    EXPECT_TRUE(found.name.empty());
    EXPECT_EQ(found.status.code, c.code);
    EXPECT_FALSE(found.status.message.empty());
  }
}

// Group names come back without the host part, unlike the account names used elsewhere here. The
// order is part of the result: bob gives bob, staff, devs, ops, which is not alphabetical.
TEST(AccountGroups, PrimaryGroupFirstThenTheSystemsOrder) {
  if (!RunInAccountWorld(StandardAccountWorld())) return;
  using Names = std::vector<std::string>;
  // The second "staff" is left out: its name stands for the first.
  EXPECT_EQ(GetAccountGroups(kHost + "\\bob"), (Names{"bob", "staff", "devs", "ops"}));
  // A user who exists but has no group to name gets an empty list, not an error.
  EXPECT_EQ(GetAccountGroups(kHost + "\\gina"), Names{});
  EXPECT_EQ(GetAccountGroups(kHost + "\\alice"), (Names{"alice", "staff", "devs"}));
  // Primary group staff, also listed as a member of devs; no "\": the whole text is the name.
  EXPECT_EQ(GetAccountGroups("carol"), (Names{"staff", "devs"}));
  EXPECT_EQ(GetAccountGroups("\\carol"), (Names{"staff", "devs"}));
  EXPECT_EQ(GetAccountGroups("TESTHOST\\dave"), (Names{"dave"}));
  // The primary group has no entry and no name: left out.
  EXPECT_EQ(GetAccountGroups(kHost + "\\frank"), Names{});
  // The host ends at the first backslash, so the user looked up is EXAMPLE\erin.
  EXPECT_EQ(GetAccountGroups(kHost + "\\EXAMPLE\\erin"), (Names{"devs"}));
}

TEST(AccountGroups, RefusesWhatIsNoUserOfThisComputer) {
  if (!RunInAccountWorld(StandardAccountWorld())) return;
  struct Case {
    std::string account;
    uint32_t code;
  };
  // A foreign domain is refused even though bob exists on this computer, and with a code of its
  // own. A group name such as staff counts as a user that was not found, because only users have
  // group lists. Malformed names get kErrorInvalidAccountName, not the code for an unknown user.
  const Case cases[] = {
      {"OTHER\\bob", kErrorNoSuchDomain},
      {kHost + "\\nobody-here", kErrorUserNotFound},
      {kHost + "\\staff", kErrorUserNotFound},
      {kHost + "\\*", kErrorUserNotFound},
      {kHost + "\\", kErrorInvalidAccountName},
      {kHost + std::string("\\bob\0x", 6), kErrorInvalidAccountName},
      {kHost + "\\" + std::string(5000, 'b'), kErrorInvalidAccountName},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.account);
    try {
      GetAccountGroups(c.account);
      // Reached only when the call returns normally; without it a case that throws nothing would
      // pass unnoticed.
      ADD_FAILURE() << "no error";
    } catch (const AccountError& error) {
      EXPECT_EQ(error.Code(), c.code);
      // The message is the plain text for the code, with no account name added to it.
      EXPECT_EQ(error.Message(), AccountErrorText(c.code));
    }
  }
}

// The workstation user is the account of getuid(), whatever the environment claims.
TEST(WorkstationUser, ComesFromTheProcessUid) {
  if (!RunInAccountWorld(StandardAccountWorld())) return;
  // alice is a real user of the world, so an answer taken from these variables would look
  // plausible. Only the comparison with runner below exposes it.
  setenv("USER", "alice", 1);
  setenv("LOGNAME", "alice", 1);
  setenv("USERNAME", "alice", 1);
  const WorkstationUser user = GetWorkstationUser();
  EXPECT_TRUE(user.status.ok()) << user.status.message;
  EXPECT_EQ(user.user_name, "runner");
  EXPECT_EQ(user.logon_domain, kHost);
  EXPECT_EQ(user.domains, std::vector<std::string>{kHost});
  // Domain and user name, joined by a backslash, have to form a name that the lookup accepts and
  // that leads back to the uid of the process.
  EXPECT_EQ(LookupAccountKind(user.logon_domain + "\\" + user.user_name).sid,
            Sid::ForUser(getuid()).Bytes());
}

TEST(WorkstationUser, UidWithoutAccount) {
  test::AccountWorld world = StandardAccountWorld();
  // Leaves the uid of the process without an entry, which is the failure wanted here.
  world.add_runner = false;
  // With a uid from 61001 to 61008 the process could own one of the world's accounts even without
  // runner, and the lookup would then succeed.
  if (getuid() >= 61001 && getuid() <= 61008) GTEST_SKIP() << "the tests run as a world uid";
  if (!RunInAccountWorld(world)) return;
  const WorkstationUser user = GetWorkstationUser();
  EXPECT_EQ(user.status.code, kErrorUserNotFound);
  EXPECT_TRUE(user.user_name.empty());
  // The domain list is empty after a failure too, so a caller has to look at the status before
  // taking its first element.
  EXPECT_TRUE(user.domains.empty());
}

}  // namespace
}  // namespace pelorin
