// The logon's report to a database's action-log server (the log server of the action-log
// client's tests): code 5 with the GUID of the user who logs on, before the engine's logon.
#include <gtest/gtest.h>

#include "logclient/action_log_client.h"
#include "logclient/test_log_server.h"
#include "logclient/test_pki.h"
#include "platform/system/guid.h"
#include "shell/databases/logon.h"
#include "shell/databases/logon_test_support.h"

namespace pelorin::shell {
namespace {

using logon_testing::GuidOf;

class LogonActionLogTest : public logon_testing::LogonFixture {
 protected:
  void SetUp() override {
    LogonFixture::SetUp();
    saved_ = LogClientSettings();
    InstallLogClient();
  }
  void TearDown() override {
    LogClientSettings() = saved_;
    LogonFixture::TearDown();
  }

  // The team database, logging to `server`.
  void OpenLoggingTeam(const testing::TestLogServer& server) {
    LogClientSettings().port = server.PortText();
    LogClientSettings().default_timeout = 5000;
    LogClientSettings().transport_timeout = 2000;
    base_ = logon_testing::OpenUsersDatabase(
        root_ + "/team.pwd", {{"alice", kUserKindDatabaseUser, "alice-pw", "", "IUV"},
                              {"Bob", kUserKindDatabaseUser, "bob-pw", "", "V"}});
    base_->SetLogServer("localhost");
    base_->SetLogServerCertificate(testing_pki::Pki().ca_pem);
    base_->SetLogServerPassword("log server secret");
    base_->SetLogUserActions(true);
  }

  TLogClientSettings saved_;
};

TEST_F(LogonActionLogTest, TheLogonIsLoggedWithTheUserWhoLogsOn) {
  testing::TestLogServer server;
  OpenLoggingTeam(server);
  script_.Logon("Bob", "wrong");
  script_.Box();
  script_.Logon("Bob", "bob-pw");
  ASSERT_TRUE(LoginDialog(*base_, true));
  const auto rows = server.LogRows();
  ASSERT_EQ(rows.size(), 1u) << "only the accepted attempt is logged";
  EXPECT_EQ(rows[0].code, kLogActionUserLoggedOn);
  EXPECT_EQ(rows[0].user_guid, GuidToStringNoBraces(GuidOf(*base_, "Bob")));
  EXPECT_EQ(rows[0].user_name64.AsString(), "") << "a database user has no account SID";
  EXPECT_EQ(base_->UserName(), "Bob");
  base_->Close();
}

}  // namespace
}  // namespace pelorin::shell
