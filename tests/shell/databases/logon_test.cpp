// The logon of database users: the dialog's list, the password check, the three attempts with
// their delays, the names remembered and the report to the action log.
#include "shell/databases/logon.h"

#include <gtest/gtest.h>

#include "database/file/log_client_link.h"
#include "gui/controls/edit.h"
#include "platform/settings/settings_store.h"
#include "shell/databases/logon_test_support.h"
#include "support/offscreen_test.h"

namespace pelorin::shell {
namespace {

using logon_testing::GuidOf;
using logon_testing::kIncorrect;
using logon_testing::UserSpec;

// The tests queue scripted answers for the logon dialog and its message boxes, call LoginDialog on
// a team database written and reopened in SetUp, and then check the session, the remembered name
// and the time slept. Answers must be queued before the call and in the order the windows come up;
// a Look queued just ahead of a Logon sees the dialog before anything is typed. Opening leaves the
// first user logged on, so IsFirstUser after a failed logon shows that the session did not change.
class LogonTest : public logon_testing::LogonFixture {
 protected:
  void SetUp() override {
    LogonFixture::SetUp();
    // The group stands between Bob and carol on purpose: carol has list index 2 when groups are
    // skipped and would have 3 if Editors were offered.
    base_ = logon_testing::OpenUsersDatabase(
        root_ + "/team.pwd", {{"alice", kUserKindDatabaseUser, "alice-pw", "", "IUV"},
                              {"Bob", kUserKindDatabaseUser, "bob-pw", "", "V"},
                              {"Editors", kUserKindDatabaseGroup, "", "", "IUD"},
                              {"carol", kUserKindDatabaseUser, "carol-pw", "", "-"}});
  }

  // Must run before LoginDialog where a test seeds what the dialog reads as it comes up.
  void SetSetting(const std::string& section, const std::string& key, const std::string& value) {
    SettingsGroup group(true);
    AppSettings().WriteString(section, key, value);
  }
  // The emptiness check comes first because element 0 is read next. GuidOf adds a test failure of
  // its own when the name is not among the users.
  bool LoggedOnAs(const std::string& name) {
    return !base_->SessionGuids().empty() && base_->SessionGuids()[0] == GuidOf(*base_, name) &&
           base_->UserName() == name;
  }
};

TEST_F(LogonTest, ASingleUserNeedsNoDialog) {
  // With no added users the file holds only the default user. No answer is queued, so LoginDialog
  // has to succeed without asking, even though a logon is required.
  auto single = logon_testing::OpenUsersDatabase(root_ + "/single.pwd", {});
  single->SetRequireLogon(true);
  EXPECT_TRUE(LoginDialog(*single, true));
  EXPECT_TRUE(single->IsFirstUser());
}

TEST_F(LogonTest, TheListOffersTheUsersAfterTheFirstWithoutGroups) {
  std::vector<std::string> offered;
  // Starts as the opposite of the expected value, so the check below cannot pass unless the look
  // has run.
  bool editable = true;
  script_.Look([&](gui::Form& form) {
    auto* box = static_cast<gui::ComboBox*>(form.FindChild("UserNameBox"));
    editable = box->Editable();
    for (int i = 0; i < box->Count(); ++i) offered.push_back(box->ItemText(i));
  });
  // An empty name leaves the box as the dialog set it up.
  script_.Logon("", "", "Cancel");
  EXPECT_FALSE(LoginDialog(*base_, true));
  EXPECT_EQ(offered, (std::vector<std::string>{"alice", "Bob", "carol"}));
  EXPECT_FALSE(editable) << "no group of the system is a user: a pick list";
  EXPECT_TRUE(base_->IsFirstUser());
  EXPECT_EQ(clock_.SleptMilliseconds(), 0u);
}

TEST_F(LogonTest, ADatabaseUserLogsOnWithItsPassword) {
  script_.Logon("Bob", "bob-pw");
  ASSERT_TRUE(LoginDialog(*base_, true));
  EXPECT_TRUE(LoggedOnAs("Bob"));
  EXPECT_FALSE(base_->IsFirstUser());
  EXPECT_TRUE(base_->HasRight("V", true));
  EXPECT_FALSE(base_->HasRight("U", true));
  EXPECT_EQ(base_->LoginName(), "") << "no account SID for a database user";
  // The database was given only a SHA-1 digest of the password, yet after the logon the session
  // returns the text as typed.
  EXPECT_EQ(base_->GetLoginPassword().view(), "bob-pw");
  EXPECT_EQ(Recent(), "Bob");
  EXPECT_EQ(clock_.SleptMilliseconds(), 0u);
  EXPECT_EQ(script_.events, (std::vector<std::string>{"logon"}));
}

// Each refusal costs a second (on the test's clock) and an attempt; the third ends the dialog.
TEST_F(LogonTest, ThreeWrongPasswordsEndTheDialog) {
  // Three near misses: another case, a trailing space and the password of a different user. The
  // comparison is therefore exact and tied to the chosen name.
  for (const char* wrong : {"Bob-pw", "bob-pw ", "alice-pw"}) {
    script_.Logon("Bob", wrong);
    script_.Box();
  }
  EXPECT_FALSE(LoginDialog(*base_, true));
  EXPECT_TRUE(base_->IsFirstUser());
  // Three refusals of 1000 ms each: the last one waits too, although no attempt follows it.
  EXPECT_EQ(clock_.SleptMilliseconds(), 3000u);
  EXPECT_EQ(script_.events, (std::vector<std::string>{"logon", kIncorrect, "logon", kIncorrect,
                                                      "logon", kIncorrect}));
  // A name is remembered only after a successful logon, so failed attempts leave no entry.
  EXPECT_EQ(Recent(), "<none>");
}

TEST_F(LogonTest, ARightPasswordAfterAWrongOne) {
  script_.Logon("alice", "bob-pw");
  script_.Box();
  bool password_active = false;
  std::string password_left;
  // Queued after the box, so it sees the dialog as it stands after the refusal, not at its first
  // showing.
  script_.Look([&](gui::Form& form) {
    password_active = form.ActiveControl() == form.FindChild("PasswordEdit");
    password_left = form.FindChild("PasswordEdit")->Text();
  });
  script_.Logon("alice", "alice-pw");
  ASSERT_TRUE(LoginDialog(*base_, true));
  EXPECT_TRUE(LoggedOnAs("alice"));
  EXPECT_EQ(clock_.SleptMilliseconds(), 1000u);
  EXPECT_TRUE(password_active) << "a name is chosen: the password is to be corrected";
  EXPECT_EQ(password_left, "") << "the password box is cleared once read";
}

TEST_F(LogonTest, CancelLeavesTheSessionAsItWas) {
  // The name and password are right, so only the button can be the reason for the refusal.
  script_.Logon("alice", "alice-pw", "Cancel");
  EXPECT_FALSE(LoginDialog(*base_, true));
  EXPECT_TRUE(base_->IsFirstUser());
  EXPECT_EQ(Recent(), "<none>");
}

TEST_F(LogonTest, AnEmptyPasswordIsRefusedByTheDialog) {
  script_.Logon("alice", "");
  script_.Box();
  script_.Logon("alice", "alice-pw");
  ASSERT_TRUE(LoginDialog(*base_, true));
  EXPECT_EQ(script_.events,
            (std::vector<std::string>{"logon", "box: You cannot use empty password.", "logon"}));
  EXPECT_EQ(clock_.SleptMilliseconds(), 0u) << "the dialog's own refusal costs no attempt";
}

TEST_F(LogonTest, TheLastNameIsRememberedPerDatabase) {
  // The entry's key is the database's file name, the same key Recent reads.
  SetSetting("RecentLogins", base_->FileName(), "carol");
  int selected = -1;
  bool password_active = false;
  script_.Look([&](gui::Form& form) {
    selected = static_cast<gui::ComboBox*>(form.FindChild("UserNameBox"))->CurrentIndex();
    password_active = form.ActiveControl() == form.FindChild("PasswordEdit");
  });
  // Only the password is typed; the logon as carol works because the dialog has already selected
  // her.
  script_.Logon("", "carol-pw");
  ASSERT_TRUE(LoginDialog(*base_, true));
  EXPECT_EQ(selected, 2);
  EXPECT_TRUE(password_active);
  EXPECT_TRUE(LoggedOnAs("carol"));
}

TEST_F(LogonTest, AnUnknownRememberedNameSelectsTheFirstEntry) {
  SetSetting("RecentLogins", base_->FileName(), "somebody else");
  std::string shown;
  script_.Look([&](gui::Form& form) { shown = form.FindChild("UserNameBox")->Text(); });
  script_.Logon("", "", "Cancel");
  EXPECT_FALSE(LoginDialog(*base_, true));
  EXPECT_EQ(shown, "alice");
}

TEST_F(LogonTest, WithoutRememberingNothingIsSelectedOrWritten) {
  // Switching this off stops both reading and writing: carol is stored but not selected, and
  // alice's logon does not replace her.
  SetSetting("", "RememberLastDbUser", "0");
  SetSetting("RecentLogins", base_->FileName(), "carol");
  // Starts at 0 because -1 is the expected result; a look that never ran would fail the check.
  int selected = 0;
  bool name_active = false;
  script_.Look([&](gui::Form& form) {
    selected = static_cast<gui::ComboBox*>(form.FindChild("UserNameBox"))->CurrentIndex();
    name_active = form.ActiveControl() == form.FindChild("UserNameBox");
  });
  script_.Logon("alice", "alice-pw");
  ASSERT_TRUE(LoginDialog(*base_, true));
  EXPECT_EQ(selected, -1);
  EXPECT_TRUE(name_active) << "no name yet: the name is to be chosen first";
  EXPECT_EQ(Recent(), "carol");
}

struct LoggedAction {
  int32_t action = 0;
  TGuid user{};
  std::string sid = "<none>";
  TGuid session{};
};

// A database that logs user actions reports the logon (code 5) with the user's GUID before the
// engine logs the user on; a refused report keeps the user logged out.
TEST_F(LogonTest, TheLogonIsReportedToTheActionLogFirst) {
  base_->SetLogUserActions(true);
  std::vector<LoggedAction> logged;
  bool accept = true;
  // The hook is global and captures locals of this test by reference. The fixture's TearDown
  // clears it before it destroys the database, so closing cannot call into variables that are
  // gone.
  EngineRunState().LogUserActionProc = [&](TPwdBase& db, int32_t action, const TGuid*, int32_t,
                                           const TGuid* user, const std::string* sid,
                                           const std::string&) {
    LoggedAction entry;
    entry.action = action;
    if (user != nullptr) entry.user = *user;
    if (sid != nullptr) entry.sid = *sid;
    // Reads the session during the call, because after LoginDialog returns the user would already
    // be logged on.
    db.GetUserGuid(entry.session);
    logged.push_back(entry);
    return accept;
  };
  script_.Logon("alice", "alice-pw");
  ASSERT_TRUE(LoginDialog(*base_, true));
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].action, kLogActionUserLoggedOn);
  EXPECT_EQ(logged[0].user, GuidOf(*base_, "alice"));
  EXPECT_EQ(logged[0].sid, "");
  EXPECT_EQ(logged[0].session, TGuid{}) << "reported before the engine's logon";

  // The hook holds this variable by reference, so the change takes effect without installing it
  // again. The entry is stored before the answer is returned, which is why the refused report
  // still raises the count to 2.
  accept = false;
  script_.Logon("Bob", "bob-pw");
  EXPECT_FALSE(LoginDialog(*base_, true));
  EXPECT_EQ(logged.size(), 2u);
  EXPECT_TRUE(LoggedOnAs("alice")) << "the refused report changed nothing";

  // The action-log client's own logon does not report itself.
  script_.Logon("Bob", "bob-pw");
  // The hook would still refuse, so success as Bob with the count left at 2 proves that passing
  // false skips the report altogether.
  EXPECT_TRUE(LoginDialog(*base_, false));
  EXPECT_EQ(logged.size(), 2u);
  EXPECT_TRUE(LoggedOnAs("Bob"));
}

TEST_F(LogonTest, ADisabledUserIsRefusedWithTheEnginesMessage) {
  // The password typed below is correct, so the refusal comes from the disabled state alone. One
  // box ends the dialog: no second attempt is scripted.
  base_->Users().FindByName("carol")->SetEnabled(false);
  script_.Logon("carol", "carol-pw");
  script_.Box();
  EXPECT_FALSE(LoginDialog(*base_, true));
  ASSERT_EQ(script_.events.size(), 2u);
  EXPECT_NE(script_.events[1].find("User 'carol' is disabled."), std::string::npos)
      << script_.events[1];
}

TEST_F(LogonTest, CurrentUserHasRightAsksTheSession) {
  EXPECT_TRUE(CurrentUserHasRight("AIUDV", base_.get())) << "the first user holds every right";
  script_.Logon("alice", "alice-pw");
  ASSERT_TRUE(LoginDialog(*base_, true));
  EXPECT_TRUE(CurrentUserHasRight("IUV", base_.get()));
  EXPECT_FALSE(CurrentUserHasRight("IUD", base_.get())) << "every letter is needed";
  EXPECT_FALSE(CurrentUserHasRight("V", nullptr)) << "no main window: no selected database";
}

// Operating-system accounts are found only where one is an entry: without groups of the system
// among the users no name can be typed, and AutoLogin has nobody to map to.
TEST_F(LogonTest, AutoLoginNeedsAnAccountEntry) {
  EXPECT_FALSE(AutoLogin(*base_));
  EXPECT_TRUE(base_->IsFirstUser());
}

}  // namespace
}  // namespace pelorin::shell
