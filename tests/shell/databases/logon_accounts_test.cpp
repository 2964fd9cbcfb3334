// The logon of operating-system accounts: entries of kind 1 by SID, accounts through the group
// entries (kind 2) of their groups, and the names that must not log on (groups, accounts
// re-made under an entry's name). The accounts are those of a world of the test's own
// (libnss-wrapper, PAM through libpam-wrapper and pam_matrix), and one real account made as
// root.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "database/file/log_client_link.h"
#include "platform/accounts/accounts.h"
#include "platform/accounts/sid.h"
#include "platform/settings/settings_store.h"
#include "platform/support/accounts_test_support.h"
#include "shell/databases/logon.h"
#include "shell/databases/logon_test_support.h"
#include "support/offscreen_test.h"

namespace pelorin::shell {
namespace {

using logon_testing::GuidOf;
using logon_testing::kIncorrect;
using logon_testing::UserSpec;

// The standard accounts with passwords for the "pelorin" service and for "login", which the
// check uses where the system has no "pelorin" service.
test::AccountWorld LogonWorld() {
  test::AccountWorld world = test::StandardAccountWorld();
  for (const std::string service : {"pelorin", "login"}) {
    std::string passdb;
    for (const char* entry : {"alice:Secret-1", "bob:Bob-pw", "carol:Carol-pw", "Dave:Dave-pw"}) {
      passdb += std::string(entry) + ":" + service + "\n";
    }
    world.files.emplace_back("passdb-" + service, passdb);
    const std::string matrix = "@PAM_MATRIX@ passdb=@WORLD@/passdb-" + service;
    world.pam_services.emplace_back(
        service, "auth required " + matrix + "\naccount required " + matrix + "\n");
  }
  return world;
}

std::string UserSid(uid_t uid) { return Sid::ForUser(uid).Bytes(); }
std::string GroupSid(gid_t gid) { return Sid::ForGroup(gid).Bytes(); }

class LogonAccountsTest : public logon_testing::LogonFixture {
 protected:
  // alice is an entry of her own; devs and ops are group entries; dbuser is a database user.
  void OpenTeam(std::vector<UserSpec> more = {}) {
    std::vector<UserSpec> users = {
        {"testhost\\alice", kUserKindWindowsUser, "", UserSid(61001), "V"},
        {"testhost\\devs", kUserKindWindowsGroup, "", GroupSid(61101), "IU"},
        {"testhost\\ops", kUserKindWindowsGroup, "", GroupSid(61102), "D"},
        {"dbuser", kUserKindDatabaseUser, "db-pw", "", "V"},
        {"Editors", kUserKindDatabaseGroup, "", "", "IUD"},
    };
    users.insert(users.end(), more.begin(), more.end());
    Open(users);
  }
  void Open(const std::vector<UserSpec>& users) {
    base_.reset();
    base_ = logon_testing::OpenUsersDatabase(root_ + "/team.pwd", users);
  }

  // The session's user is the first name, and its GUIDs are those of the names (a user's own
  // GUID may come twice: once as the user, once among the groups it appends).
  void ExpectSession(std::initializer_list<const char*> names) {
    ASSERT_FALSE(base_->SessionGuids().empty());
    EXPECT_EQ(base_->SessionGuids()[0], GuidOf(*base_, *names.begin()));
    std::set<TGuid> expected;
    for (const char* name : names) expected.insert(GuidOf(*base_, name));
    const std::set<TGuid> session(base_->SessionGuids().begin(), base_->SessionGuids().end());
    EXPECT_EQ(session, expected);
  }
};

TEST_F(LogonAccountsTest, AnAccountEntryLogsOnWithTheAccountsPasswordAndGroups) {
  if (!test::RunInAccountWorld(LogonWorld())) return;
  OpenTeam();
  bool editable = false;
  std::vector<std::string> offered;
  script_.Look([&](gui::Form& form) {
    auto* box = static_cast<gui::ComboBox*>(form.FindChild("UserNameBox"));
    editable = box->Editable();
    for (int i = 0; i < box->Count(); ++i) offered.push_back(box->ItemText(i));
  });
  script_.Logon("testhost\\alice", "secret-1");
  script_.Box();
  script_.Logon("testhost\\alice", "Secret-1");
  ASSERT_TRUE(LoginDialog(*base_, true));
  EXPECT_TRUE(editable) << "groups of the system are users: names can be typed";
  EXPECT_EQ(offered, (std::vector<std::string>{"dbuser", "testhost\\alice"}));
  EXPECT_EQ(script_.events, (std::vector<std::string>{"logon", kIncorrect, "logon"}));
  EXPECT_EQ(clock_.SleptMilliseconds(), 1000u) << "the wrong password cost a second";
  // Her own entry first, then the group entries of her groups (devs; staff is no entry), added
  // to her own rights.
  ExpectSession({"testhost\\alice", "testhost\\devs"});
  EXPECT_TRUE(base_->HasRight("VIU", true));
  EXPECT_FALSE(base_->HasRight("D", true));
  EXPECT_EQ(base_->LoginName(), UserSid(61001));
  EXPECT_EQ(base_->UserName(), "testhost\\alice");
  EXPECT_EQ(Recent(), "testhost\\alice");
}

// bob is no entry himself; he is in devs and then ops: he logs on as the last of them, with the
// rights of both. His bare name is completed with the logon domain, and remembered so.
TEST_F(LogonAccountsTest, AMemberOfGroupEntriesLogsOnAsTheLastOfThem) {
  if (!test::RunInAccountWorld(LogonWorld())) return;
  OpenTeam();
  base_->SetLogUserActions(true);
  TGuid reported{};
  EngineRunState().LogUserActionProc = [&](TPwdBase&, int32_t, const TGuid*, int32_t,
                                           const TGuid* user, const std::string*,
                                           const std::string&) {
    if (user != nullptr) reported = *user;
    return true;
  };
  script_.Logon("bob", "Bob-pw");
  ASSERT_TRUE(LoginDialog(*base_, true));
  EXPECT_EQ(reported, GuidOf(*base_, "testhost\\ops"));
  ExpectSession({"testhost\\devs", "testhost\\ops"});
  EXPECT_TRUE(base_->HasRight("IUD", true));
  EXPECT_FALSE(base_->HasRight("V", true)) << "a group entry's session starts from no rights";
  EXPECT_EQ(base_->UserName(), "testhost\\bob");
  EXPECT_EQ(base_->LoginName(), UserSid(61002));
  EXPECT_EQ(Recent(), "testhost\\bob");
  EXPECT_EQ(clock_.SleptMilliseconds(), 0u);
}

// A group's name is no user: neither a group of the system nor a database group logs on, and
// the refusal of the name costs no delay (no password was tried).
TEST_F(LogonAccountsTest, AGroupsNameIsNotAUser) {
  if (!test::RunInAccountWorld(LogonWorld())) return;
  OpenTeam();
  script_.Logon("testhost\\devs", "Bob-pw");
  script_.Box();
  script_.Logon("devs", "Bob-pw");
  script_.Box();
  script_.Logon("Editors", "Bob-pw");
  script_.Box();
  EXPECT_FALSE(LoginDialog(*base_, true));
  EXPECT_EQ(script_.events, (std::vector<std::string>{"logon", kIncorrect, "logon", kIncorrect,
                                                      "logon", kIncorrect}));
  EXPECT_TRUE(base_->IsFirstUser());
  EXPECT_EQ(clock_.SleptMilliseconds(), 0u);
}

// Most systems give each user a private group of the user's name. A group entry for Dave's
// private group does not let Dave log on as that group by his name and password.
TEST_F(LogonAccountsTest, AUserPrivateGroupEntryIsNotItsUser) {
  if (!test::RunInAccountWorld(LogonWorld())) return;
  OpenTeam({{"testhost\\Dave", kUserKindWindowsGroup, "", GroupSid(61004), "A"}});
  script_.Logon("testhost\\Dave", "Dave-pw");
  script_.Box();
  script_.Logon("", "x", "Cancel");
  EXPECT_FALSE(LoginDialog(*base_, true));
  EXPECT_EQ(script_.events, (std::vector<std::string>{"logon", kIncorrect, "logon"}));
  EXPECT_TRUE(base_->IsFirstUser());
  EXPECT_EQ(clock_.SleptMilliseconds(), 1000u) << "answered like a user that is nobody";
}

// An entry names an account by its SID: an account re-made under the entry's name (another
// uid) is not that entry. It still logs on through group entries of its own groups.
TEST_F(LogonAccountsTest, AnEntryFoundByNameMustHaveTheAccountsSid) {
  if (!test::RunInAccountWorld(LogonWorld())) return;
  Open({{"testhost\\carol", kUserKindWindowsUser, "", UserSid(69999), "A"},
        {"dbuser", kUserKindDatabaseUser, "db-pw", "", "V"}});
  script_.Logon("testhost\\carol", "Carol-pw");
  script_.Box();
  script_.Logon("", "x", "Cancel");
  EXPECT_FALSE(LoginDialog(*base_, true));
  EXPECT_EQ(script_.events, (std::vector<std::string>{"logon", kIncorrect, "logon"}));
  EXPECT_TRUE(base_->IsFirstUser());

  OpenTeam({{"testhost\\carol", kUserKindWindowsUser, "", UserSid(69999), "A"}});
  script_.Logon("testhost\\carol", "Carol-pw");
  ASSERT_TRUE(LoginDialog(*base_, true));
  ExpectSession({"testhost\\devs"});
  EXPECT_FALSE(base_->HasRight("A", true));
  EXPECT_EQ(base_->LoginName(), UserSid(61003));
}

TEST_F(LogonAccountsTest, UnknownNamesAndDatabaseUsersBesideAccounts) {
  if (!test::RunInAccountWorld(LogonWorld())) return;
  OpenTeam();
  script_.Logon("nobody-here", "pw");
  script_.Box();
  script_.Logon("OTHERHOST\\alice", "Secret-1");
  script_.Box();
  script_.Logon("dbuser", "db-pw");
  ASSERT_TRUE(LoginDialog(*base_, true));
  EXPECT_EQ(script_.events,
            (std::vector<std::string>{"logon", kIncorrect, "logon", kIncorrect, "logon"}));
  ExpectSession({"dbuser"});
  EXPECT_EQ(base_->LoginName(), "");
}

// The account that runs the program logs on without a dialog when it maps to a user: by its own
// entry with its groups added, or through group entries alone.
TEST_F(LogonAccountsTest, AutoLoginMapsTheRunningAccount) {
  if (!test::RunInAccountWorld(LogonWorld())) return;
  const std::string runner = QualifiedAccountName(GetWorkstationUser().user_name);
  OpenTeam();
  EXPECT_FALSE(AutoLogin(*base_)) << "the runner is no user of this database";
  EXPECT_TRUE(base_->IsFirstUser());

  OpenTeam({{runner, kUserKindWindowsUser, "", UserSid(getuid()), "V"},
            {"testhost\\runners", kUserKindWindowsGroup, "", GroupSid(getgid()), "P"}});
  base_->SetLogUserActions(true);
  std::vector<std::string> logged_sids;
  EngineRunState().LogUserActionProc = [&](TPwdBase&, int32_t action, const TGuid*, int32_t,
                                           const TGuid*, const std::string* sid,
                                           const std::string&) {
    EXPECT_EQ(action, kLogActionUserLoggedOn);
    logged_sids.push_back(sid != nullptr ? *sid : "<none>");
    return true;
  };
  ASSERT_TRUE(AutoLogin(*base_));
  EXPECT_EQ(logged_sids, std::vector<std::string>{UserSid(getuid())});
  ExpectSession({runner.c_str(), "testhost\\runners"});
  EXPECT_TRUE(base_->HasRight("VP", true));
  EXPECT_EQ(base_->LoginName(), UserSid(getuid()));
  EXPECT_EQ(base_->UserName(), runner);
  EXPECT_EQ(gui::PendingModalAnswers(), 0u);
}

// When the account that runs the program is nobody to the system, a bare name cannot be given
// its domain and the automatic logon cannot map anyone: both say why, and nobody logs on.
TEST_F(LogonAccountsTest, WithoutTheRunningAccountNamesCannotBeVerified) {
  test::AccountWorld world = LogonWorld();
  world.add_runner = false;
  if (!test::RunInAccountWorld(world)) return;
  OpenTeam();
  script_.Logon("bob", "Bob-pw");
  script_.Box();
  script_.Logon("", "x", "Cancel");
  EXPECT_FALSE(LoginDialog(*base_, true));
  ASSERT_EQ(script_.events.size(), 3u);
  EXPECT_EQ(script_.events[1].rfind("box: Unable to verify user or group: bob\n\n", 0), 0u)
      << script_.events[1];
  EXPECT_EQ(clock_.SleptMilliseconds(), 0u);

  script_.events.clear();
  script_.Box();
  EXPECT_FALSE(AutoLogin(*base_));
  ASSERT_EQ(script_.events.size(), 1u);
  EXPECT_EQ(script_.events[0].rfind("box: Unable to verify user or group: \n", 0), 0u)
      << script_.events[0];
  EXPECT_TRUE(base_->IsFirstUser());
}

// A real account of this machine, checked by the system's own PAM modules through the service
// file that ships with the program. Needs root: it makes the account and removes it.
class LogonAccountsAsRootTest : public LogonAccountsTest {};

TEST_F(LogonAccountsAsRootTest, ARealAccountLogsOnAndItsPrivateGroupDoesNot) {
  if (getuid() != 0) GTEST_SKIP() << "needs root: makes a local account with useradd";
  static std::unique_ptr<test::RealAccount> account;  // made by the parent, used by the child
  if (test::AccountWorldFolder().empty()) {
    account = std::make_unique<test::RealAccount>("lgtest");
    ASSERT_TRUE(account->created()) << "useradd or chpasswd failed";
    setenv("PELORIN_REAL_ACCOUNT", account->name().c_str(), 1);
  }
  test::AccountWorld world = test::ShippedServiceWorld();
  world.pam_services.push_back({"login", world.pam_services.front().second});
  if (!test::RunInAccountWorld(world)) {
    unsetenv("PELORIN_REAL_ACCOUNT");
    account.reset();
    return;
  }
  const char* bare = std::getenv("PELORIN_REAL_ACCOUNT");
  ASSERT_NE(bare, nullptr);
  const std::string name = QualifiedAccountName(bare);
  const AccountLookup user = LookupAccountKind(name);
  ASSERT_EQ(user.kind, AccountKind::kUser);
  const passwd* entry = getpwnam(bare);
  ASSERT_NE(entry, nullptr);

  Open({{name, kUserKindWindowsUser, "", user.sid, "IUV"},
        {"dbuser", kUserKindDatabaseUser, "db-pw", "", "V"}});
  script_.Logon(name, "Wrong-Pw");
  script_.Box();
  script_.Logon(name, test::RealAccount::kPassword);
  EXPECT_TRUE(LoginDialog(*base_, true));
  EXPECT_EQ(script_.events, (std::vector<std::string>{"logon", kIncorrect, "logon"}));
  ExpectSession({name.c_str()});
  EXPECT_EQ(base_->LoginName(), user.sid);

  // The account's private group (useradd --user-group) as an entry of its own, and its name
  // typed with the account's password: the group does not log on.
  script_.events.clear();
  Open({{name, kUserKindWindowsGroup, "", GroupSid(entry->pw_gid), "A"},
        {"dbuser", kUserKindDatabaseUser, "db-pw", "", "V"}});
  script_.Logon(name, test::RealAccount::kPassword);
  script_.Box();
  script_.Logon("", "x", "Cancel");
  EXPECT_FALSE(LoginDialog(*base_, true));
  EXPECT_EQ(script_.events, (std::vector<std::string>{"logon", kIncorrect, "logon"}));
  EXPECT_TRUE(base_->IsFirstUser());
}

}  // namespace
}  // namespace pelorin::shell
