/*
 * Checks how edited user and group entries reach a TPwdBaseUsersList. Account names pass through a
 * verifier callback before any of them is stored, while database users and groups carry a password
 * and links to each other. StoreAccountNames takes the verifier as a parameter, so one test gives
 * it a fake that records its questions and another the real VerifyWindowsAccount. Each test builds
 * its own list and adds the default user first, because NewEntryRights reads the rights of a new
 * entry from there.
 */
#include "editors/users/user_entry_store.h"

#include <gtest/gtest.h>

#include <map>

#include "crypto/password_digest.h"
#include "database/users/pwd_users.h"
#include "editors/users/user_rights_boxes.h"
#include "platform/support/accounts_test_support.h"

namespace pelorin::editors {
namespace {

// A verifier that knows a few names, and records which names it was asked about.
struct FakeAccounts {
  // Keyed by the exact text asked about, so a completed name such as HOST\ann needs a key of its
  // own before it passes.
  std::map<std::string, VerifiedAccount> known;
  std::vector<std::string> asked;
  // The returned function holds a pointer to this object, so the object must outlive it; names
  // added to known later are found too.
  AccountVerifier Verifier() {
    return [this](std::string_view name) {
      // Recorded before the lookup, so names that fail are in the list as well.
      asked.emplace_back(name);
      AccountCheck check;
      auto it = known.find(std::string(name));
      check.ok = it != known.end();
      if (check.ok)
        check.account = it->second;
      else
        check.error = "Invalid user or group: " + std::string(name);
      return check;
    };
  }
};

// Storing is all or nothing: one bad name leaves both the list and the edited entry as they were.
TEST(UserEntryStoreTest, SeveralNamesAreStoredOnlyWhenEveryOnePasses) {
  FakeAccounts accounts;
  accounts.known["ann"] = {"HOST\\ann", "sid-ann", kUserKindWindowsUser};
  accounts.known["ops"] = {"HOST\\ops", "sid-ops", kUserKindWindowsGroup};
  TPwdBaseUsersList users(nullptr);
  users.AddNew()->SetRights("-");
  TPwdBaseUser* edited = users.AddNew();
  edited->SetName("old");

  UserEntryValues values;
  // The blanks around the names are trimmed, and the bad name stands between two good ones to show
  // where checking stops.
  values.name = " ann ; typo ;ops";
  values.rights = "V";
  AccountNamesCheck failed = StoreAccountNames(users, edited, values, accounts.Verifier());
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.error, "Invalid user or group: typo");
  // The name that passed comes back completed, while the failed one and those after it come back
  // as typed, only trimmed.
  EXPECT_EQ(failed.reshown, "HOST\\ann;typo;ops");
  // Checking ends at the first failure, so "ops" is never asked about.
  EXPECT_EQ(accounts.asked, (std::vector<std::string>{"ann", "typo"}));
  EXPECT_EQ(users.Count(), 2);
  EXPECT_EQ(edited->Name(), "old");

  // Shown again with the completed name, then corrected: the first name becomes a new entry,
  // the last one replaces the edited entry.
  accounts.known["HOST\\ann"] = accounts.known["ann"];
  values.name = failed.reshown;
  // The text becomes HOST\ann;ops;ops. The first two names add an entry each and the last goes
  // into the edited one, so the count rises from 2 to 4; the repeated name is not merged.
  values.name.replace(values.name.find("typo"), 4, "ops");
  TPwdBaseUser* stored = nullptr;
  ASSERT_TRUE(StoreAccountNames(users, edited, values, accounts.Verifier(), &stored).ok);
  ASSERT_EQ(users.Count(), 4);
  EXPECT_EQ(stored, edited);
  EXPECT_EQ(edited->Name(), "HOST\\ops");
  EXPECT_EQ(edited->Kind(), kUserKindWindowsGroup);
  EXPECT_EQ(edited->Sid(), "sid-ops");
  const TPwdBaseUser* ann = users.FindByName("HOST\\ann");
  ASSERT_NE(ann, nullptr);
  EXPECT_EQ(ann->Kind(), kUserKindWindowsUser);
  EXPECT_EQ(ann->Sid(), "sid-ann");
  EXPECT_EQ(ann->Rights(), "V");
  EXPECT_FALSE(ann->HasPassword());
  EXPECT_NE(users.FindByName("HOST\\ops"), ann);
}

// A link between user and group is kept on both entries, so storing either one must also update
// the other side.
TEST(UserEntryStoreTest, MembershipIsRewrittenBothWays) {
  TPwdBaseUsersList users(nullptr);
  users.AddNew();
  TPwdBaseUser* editors = users.AddNew();
  editors->SetKind(kUserKindDatabaseGroup);
  TPwdBaseUser* viewers = users.AddNew();
  viewers->SetKind(kUserKindDatabaseGroup);
  TPwdBaseUser* bob = users.AddNew();
  bob->GetMembership().Add(editors);

  UserEntryValues values;
  values.name = "bob";
  values.password = "secret";
  // For a user, members holds its groups; for a group, as further down, it holds its users.
  values.members = {viewers};
  StoreUserEntry(users, bob, values);
  EXPECT_EQ(bob->Membership()->Items(), (std::vector<TPwdBaseUser*>{viewers}));
  // Moving bob from editors to viewers also takes him off the list of the group he left.
  EXPECT_EQ(editors->GetMembership().Count(), 0);
  EXPECT_EQ(viewers->GetMembership().IndexOf(bob), 0);
  EXPECT_TRUE(bob->PasswordMatches("secret"));

  // Removing every group of a user, and a group given its members.
  values.members.clear();
  // The mask stands for an untouched password field: "secret" still matches after this store.
  values.password = kKeptPasswordMask;
  StoreUserEntry(users, bob, values);
  EXPECT_FALSE(bob->HasGroups());
  EXPECT_EQ(viewers->GetMembership().Count(), 0);
  EXPECT_TRUE(bob->PasswordMatches("secret"));
  UserEntryValues group;
  group.name = "Editors";
  group.kind = kUserKindDatabaseGroup;
  group.password = kKeptPasswordMask;
  group.members = {bob};
  StoreUserEntry(users, editors, group);
  // Only the group was stored here, yet bob's own membership now names it.
  EXPECT_EQ(bob->Membership()->Items(), (std::vector<TPwdBaseUser*>{editors}));
}

TEST(UserEntryStoreTest, ANewEntryStartsWithTheDefaultUsersRights) {
  // One user: the default user holds every right, and so does every new user until its boxes
  // are cleared.
  TPwdBaseUsersList single(nullptr);
  single.AddNew();
  // The default user's string is handed on as it stands; only the way through the boxes turns the
  // empty string into the ten letters.
  EXPECT_EQ(NewEntryRights(single), "");
  EXPECT_EQ(BoxesToUserRights(UserRightsToBoxes(NewEntryRights(single))), "AIUDVMPLSF");
  TPwdBaseUsersList logon(nullptr);
  logon.AddNew()->SetRights("-");
  logon.AddNew()->SetRights("A");
  // The rights come from the first entry, not from the administrator added after it.
  EXPECT_EQ(NewEntryRights(logon), "-");
}

TEST(UserEntryStoreTest, AccountNamesAreCheckedAgainstTheSystem) {
  // A false result ends the test here, before any account is looked up.
  if (!test::RunInAccountWorld(test::StandardAccountWorld())) return;
  const AccountCheck alice = VerifyWindowsAccount("alice");
  ASSERT_TRUE(alice.ok) << alice.error;
  EXPECT_EQ(alice.account.name, "testhost\\alice");
  EXPECT_EQ(alice.account.kind, kUserKindWindowsUser);
  EXPECT_FALSE(alice.account.sid.empty());
  // The host part matches in capitals too, and the name comes back in the system's own spelling.
  const AccountCheck devs = VerifyWindowsAccount("TESTHOST\\devs");
  ASSERT_TRUE(devs.ok) << devs.error;
  EXPECT_EQ(devs.account.name, "testhost\\devs");
  EXPECT_EQ(devs.account.kind, kUserKindWindowsGroup);
  // A bare name is reported with the host put before it, a name with a foreign host as it was
  // typed.
  EXPECT_EQ(VerifyWindowsAccount("nobody").error, "Invalid user or group: testhost\\nobody");
  EXPECT_EQ(VerifyWindowsAccount("elsewhere\\bob").error, "Invalid user or group: elsewhere\\bob");

  TPwdBaseUsersList users(nullptr);
  users.AddNew();
  UserEntryValues values;
  values.name = "bob;nobody;devs";
  // With no edited entry each name adds a new one: the failed call leaves the count at 1, and the
  // two good names below bring it to 3.
  const AccountNamesCheck failed = StoreAccountNames(users, nullptr, values, VerifyWindowsAccount);
  EXPECT_EQ(failed.reshown, "testhost\\bob;nobody;devs");
  EXPECT_EQ(users.Count(), 1);
  values.name = "bob;devs";
  ASSERT_TRUE(StoreAccountNames(users, nullptr, values, VerifyWindowsAccount).ok);
  ASSERT_EQ(users.Count(), 3);
  EXPECT_EQ(users.GetItem(1)->Name(), "testhost\\bob");
  EXPECT_EQ(users.GetItem(2)->Kind(), kUserKindWindowsGroup);
  EXPECT_NE(users.GetItem(1)->Sid(), users.GetItem(2)->Sid());
}

}  // namespace
}  // namespace pelorin::editors
