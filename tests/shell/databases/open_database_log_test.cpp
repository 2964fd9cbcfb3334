// Opening a database that logs its users' actions, against the test log server: the opening
// is logged with the session's user, and a refused TLS connection offers Retry, "Setup..." and
// Cancel, where Cancel leaves the database closed.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "database/engine_callbacks.h"
#include "database/file/pwd_base.h"
#include "gui/dialogs/modal_script.h"
#include "gui/forms/form.h"
#include "logclient/action_log_client.h"
#include "logclient/test_log_server.h"  // the test server of tests/logclient
#include "logclient/test_pki.h"
#include "platform/system/guid.h"
#include "shell/databases/discovery_test_support.h"
#include "shell/databases/open_database.h"

namespace pelorin::shell {
namespace {

using pelorin::testing::TestLogServer;
using testing::kTestPassword;

// The tests write a database that logs user actions, let discovery list it, and open it through
// OpenDatabase against a local test log server. Whether the TLS connection succeeds depends on the
// CA certificate stored in the database. The client's error boxes are replaced by a callback that
// records them and takes its replies from answers_, which must be filled before the opening. The
// client settings are global, so they are saved in SetUp and restored in TearDown.
class OpenDatabaseLogTest : public testing::DiscoveryTest {
 protected:
  void SetUp() override {
    DiscoveryTest::SetUp();
    saved_ = LogClientSettings();
    InstallLogClient();
    LogClientSettings().main_window_exists = [] { return true; };
    // Fails the test if the opening ever asks for the properties, since no scripted answer chooses
    // "Setup...".
    LogClientSettings().database_properties = [](TPwdBase&) {
      ADD_FAILURE() << "the properties were not asked for";
      return false;
    };
    LogClientSettings().error_box = [this](const std::string& text,
                                           const std::vector<TLogBoxButton>& buttons) {
      boxes_.push_back(text);
      std::vector<std::string> captions;
      for (const TLogBoxButton& b : buttons) captions.push_back(b.caption);
      buttons_.push_back(captions);
      // An unexpected box is still answered, with Cancel, so the opening ends there and does not
      // try to connect again.
      if (answers_.empty()) {
        ADD_FAILURE() << "an error box nobody answers: " << text;
        return IDCANCEL;
      }
      const int answer = answers_.front();
      answers_.pop_front();
      return answer;
    };
  }
  void TearDown() override {
    // A leftover answer means that fewer boxes came up than the test scripted.
    EXPECT_TRUE(answers_.empty());
    // Has to be checked before the settings are restored, because the flag is part of them and
    // would be overwritten.
    EXPECT_FALSE(LogClientSettings().LoggingDatabaseOpen);
    LogClientSettings() = saved_;
    EngineRunState().LogUserActionProc = nullptr;
    DiscoveryTest::TearDown();
  }

  // Writes the database file, refreshes the list and returns its first entry, still closed. `ca`
  // is the certificate the database will trust; the port is taken from `server`, which must
  // already exist.
  TPwdBase& LoggingDatabase(const TestLogServer& server, const std::string& ca) {
    LogClientSettings().port = server.PortText();
    LogClientSettings().default_timeout = 5000;
    LogClientSettings().transport_timeout = 2000;
    {
      // The inner scope ends the writing object before the refresh looks for the file.
      TPwdBase base;
      base.SetFileName(Path("RJV1.dat"));
      base.SetPassword(kTestPassword);
      base.SetName("Logged");
      base.SetLogServer("localhost");
      base.SetLogServerCertificate(ca);
      base.SetLogServerPassword("log server secret");
      base.SetLogUserActions(true);
      base.Save();
      base.Close();
    }
    (void)RefreshDatabases({.keep_list = false, .changed_only = false, .keep_loaded = false});
    return *DatabaseList().front();
  }

  TLogClientSettings saved_;
  // Filled together with buttons_: the same index in both means the same box.
  std::vector<std::string> boxes_;
  std::vector<std::vector<std::string>> buttons_;
  std::deque<int> answers_;
};

TEST_F(OpenDatabaseLogTest, TheOpeningIsLoggedWithTheSessionsUser) {
  TestLogServer server;
  TPwdBase& db = LoggingDatabase(server, testing_pki::Pki().ca_pem);
  EXPECT_TRUE(OpenDatabase(db, nullptr, true, kTestPassword, false, {}));
  const auto rows = server.LogRows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].code, kLogActionDatabaseOpened);
  // The GUID is read while the database is open, so it is that of the session which was logged.
  TGuid me;
  db.GetUserGuid(me);
  EXPECT_EQ(rows[0].user_guid, GuidToStringNoBraces(me));
  EXPECT_TRUE(rows[0].item_guid.IsNull());
  EXPECT_TRUE(rows[0].field_id.IsNull());
  EXPECT_TRUE(boxes_.empty());
  db.Close();
}

TEST_F(OpenDatabaseLogTest, ARefusedConnectionOffersRetrySetupAndCancelAndCancelLeavesItClosed) {
  TestLogServer server;
  // The database trusts another CA than the server's: the handshake fails.
  TPwdBase& db = LoggingDatabase(server, testing_pki::Pki().other_ca_pem);
  // Retry makes the client connect a second time, which fails in the same way and brings the
  // second box; Cancel then gives up. Hence exactly two recorded boxes.
  answers_ = {kLogBoxRetry, IDCANCEL};
  bool closed_at_dialog = false;
  // Answers the password dialog that follows the cancelled connection, noting whether the database
  // is already closed when it appears.
  gui::QueueModalAnswer([&](gui::Form& form) {
    closed_at_dialog = !db.IsOpen();
    form.SetModalResult(gui::kModalCancel);
  });
  EXPECT_FALSE(OpenDatabase(db, nullptr, true, kTestPassword, false, {}));
  ASSERT_EQ(buttons_.size(), 2u);
  EXPECT_EQ(buttons_[0], (std::vector<std::string>{"Retry", "Setup...", "Cancel"}));
  // rfind from position 0 is a prefix test, so the text may go on with details of the failure.
  EXPECT_EQ(boxes_[0].rfind("Cannot log user action.\rCannot connect to log server.", 0), 0u)
      << boxes_[0];
  // Cancel: closed, and the password dialog came back (Cancel there ends it).
  EXPECT_TRUE(closed_at_dialog);
  EXPECT_FALSE(db.IsOpen());
  // The failed opening must not leave a log client attached to the closed database.
  EXPECT_EQ(db.LogClient(), nullptr);
  EXPECT_TRUE(server.LogRows().empty());
}

}  // namespace
}  // namespace pelorin::shell
