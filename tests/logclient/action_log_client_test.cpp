// The action-log client of a database against the test log server: connecting, logging each
// action, reading the log back, and the error dialog with scripted answers.
#include "logclient/action_log_client.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "client_fixture.h"
#include "crypto/base64.h"
#include "crypto/password_digest.h"
#include "database/engine_callbacks.h"
#include "database/file/pwd_base.h"
#include "database/users/pwd_users.h"
#include "logclient/errors.h"
#include "test_log_server.h"
#include "test_pki.h"

namespace pelorin {
namespace {

using testing::ServerError;
using testing::ServerSession;
using testing::TestLogServer;

constexpr int kSetupId = kLogBoxSetup;
constexpr int IDRETRY = kLogBoxRetry;

// What one error box showed, and the answer given to it.
struct ShownBox {
  std::string text;
  std::vector<std::string> buttons;  // "Retry", "Setup...", "Cancel", "OK" as present
};

// The client's error box and busy indication are the fixture's: every box takes the next
// queued answer, and a test whose boxes are left unanswered (or that shows one too many) fails.
// The busy level counts the engine's wait callbacks.
class ActionLogClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings_ = LogClientSettings();
    InstallLogClient();
    LogClientSettings().LoggingDatabaseOpen = false;
    LogClientSettings().error_box = [this](const std::string& text,
                                           const std::vector<TLogBoxButton>& buttons) {
      if (answers_.empty()) {
        ADD_FAILURE() << "an error box nobody answers: " << text;
        return IDCANCEL;
      }
      auto [shown, button] = answers_.front();
      answers_.pop_front();
      shown->text = text;
      for (const TLogBoxButton& b : buttons) shown->buttons.push_back(b.caption);
      return button;
    };
    LogClientSettings().reset_busy = [this] { busy_level_ = 0; };
    EngineRunState().BeginWaitProc = [this] { ++busy_level_; };
    EngineRunState().EndWaitProc = [this] { --busy_level_; };
  }
  void TearDown() override {
    if (base_) base_->Close();
    base_.reset();
    EXPECT_TRUE(answers_.empty()) << "answers left unused";
    LogClientSettings() = settings_;
    EngineRunState().LogUserActionProc = {};
    LogClientSettings().LoggingDatabaseOpen = false;
    EngineRunState().BeginWaitProc = {};
    EngineRunState().EndWaitProc = {};
  }

  // A database of the default administrator that logs to `server`.
  TPwdBase& MakeBase(const TestLogServer& server, const std::string& password = "log server secret",
                     const std::string& ca = testing_pki::Pki().ca_pem) {
    LogClientSettings().port = server.PortText();
    LogClientSettings().default_timeout = 5000;
    LogClientSettings().transport_timeout = 2000;
    base_ = std::make_unique<TPwdBase>();
    base_->SetLoginName("alice\\work");
    base_->SetLogServer("localhost");
    base_->SetLogServerCertificate(ca);
    base_->SetLogServerPassword(password);
    base_->SetLogUserActions(true);
    viewer_ = base_->Users().AddNew();
    viewer_->SetName("viewer");
    viewer_->SetRights("V");
    // Open: rights are checked from now on; the session is the default administrator's.
    base_->SetPassword("database password");
    return *base_;
  }

  // Queues an answer for the next error box: records it, then presses `button`.
  void Answer(ShownBox& shown, int button) { answers_.emplace_back(&shown, button); }
  int WaitLevel() const { return busy_level_; }

  static std::vector<std::string> Methods(TestLogServer& server) {
    std::vector<std::string> methods;
    for (const auto& call : server.Calls()) methods.push_back(call.method);
    return methods;
  }

  TLogClientSettings settings_;
  std::unique_ptr<TPwdBase> base_;
  TPwdBaseUser* viewer_ = nullptr;
  std::deque<std::pair<ShownBox*, int>> answers_;
  int busy_level_ = 0;
};

TEST_F(ActionLogClientTest, ADatabaseThatDoesNotLogNeverMakesAClient) {
  TestLogServer server;
  TPwdBase& base = MakeBase(server);
  base.SetLogUserActions(false);
  EXPECT_TRUE(LogUserAction(base, kLogActionDatabaseOpened));
  EXPECT_TRUE(ConnectLogServer(base, "", ""));
  EXPECT_EQ(GetLogEntries(base, {}), std::nullopt);
  EXPECT_EQ(base.LogClient(), nullptr);
  EXPECT_EQ(server.ConnectionCount(), 0u);
}

TEST_F(ActionLogClientTest, LogsEveryActionCodeAndReadsTheLogBack) {
  TestLogServer server;
  TPwdBase& base = MakeBase(server);
  const TGuid item = NewGuid();
  const TGuid other_user = NewGuid();
  const std::string sid("\x01\x05\x00\xff", 4);
  struct Case {
    int32_t code;
    const TGuid* item;
    int32_t field;
    const TGuid* user;
    const std::string* sid;
    std::string details;
  };
  const Case cases[] = {
      {3, nullptr, -1, nullptr, nullptr, ""},
      {5, nullptr, -1, &other_user, &sid, "log-off"},
      {7, &item, 12, nullptr, nullptr, "Pässwort"},
      {8, nullptr, -1, nullptr, nullptr, "2 records"},
      {9, &item, -1, nullptr, nullptr, "export.csv"},
      {10, &item, 0, nullptr, nullptr, "https://example.org/"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(LogUserAction(base, c.code, c.item, c.field, c.user, c.sid, c.details)) << c.code;
  }
  // One connection, identified once, for all the actions.
  EXPECT_EQ(server.ConnectionCount(), 1u);
  const std::vector<std::string> methods = Methods(server);
  ASSERT_EQ(methods.size(), 1 + std::size(cases));
  EXPECT_EQ(methods[0], "ConnectLog");
  const auto calls = server.Calls();
  const TSafeArray& connect = calls[0].arguments.ArrayRef();
  EXPECT_EQ(connect.GetFlat(0).AsString(), GuidToStringNoBraces(base.Guid()));
  EXPECT_EQ(connect.GetFlat(1).AsString(), Sha1DigestBase64("log server secret"));

  // The login carries the digest of the empty password: 28 characters ending in "=".
  bool saw_login = false;
  for (const auto& r : server.ReceivedPackets()) {
    if (r.packet.channel != kChannelLogin) continue;
    saw_login = true;
    EXPECT_EQ(r.packet.data[21], 28);
    EXPECT_EQ(std::string(r.packet.data.begin() + 22, r.packet.data.begin() + 50),
              "2jmj7l5rSw0yVb/vlWAYkK/YBwk=");
  }
  EXPECT_TRUE(saw_login);

  TGuid me;
  base.GetUserGuid(me);
  ASSERT_FALSE(base.LoginName().empty());
  const auto rows = server.LogRows();
  ASSERT_EQ(rows.size(), std::size(cases));
  for (size_t i = 0; i < rows.size(); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(rows[i].code, c.code);
    EXPECT_EQ(rows[i].user_guid, GuidToStringNoBraces(c.user ? *c.user : me));
    EXPECT_EQ(rows[i].user_name64.AsString(),
              Base64EncodeString(c.sid ? *c.sid : base.LoginName()));
    EXPECT_EQ(rows[i].item_guid.IsNull(), c.item == nullptr) << c.code;
    if (c.item) {
      EXPECT_EQ(rows[i].item_guid.AsString(), GuidToStringNoBraces(*c.item));
    }
    EXPECT_EQ(rows[i].field_id.IsNull(), c.field == -1) << c.code;
    if (c.field != -1) {
      EXPECT_EQ(rows[i].field_id.AsInteger(), c.field);
    }
    EXPECT_EQ(rows[i].text.AsString(), c.details);
  }

  // The whole log, then one item's entries of one code.
  const auto all = GetLogEntries(base, {});
  ASSERT_TRUE(all.has_value());
  ASSERT_EQ(all->size(), std::size(cases));
  for (size_t i = 0; i < all->size(); ++i) {
    const TLogEntry& e = (*all)[i];
    EXPECT_EQ(e.action, cases[i].code);
    EXPECT_EQ(e.user_guid, rows[i].user_guid);
    EXPECT_EQ(e.user_name64, rows[i].user_name64.AsString());
    EXPECT_EQ(e.item_guid.has_value(), cases[i].item != nullptr);
    EXPECT_EQ(e.field_id.has_value(), cases[i].field != -1);
    if (e.field_id) {
      EXPECT_EQ(*e.field_id, cases[i].field);
    }
    EXPECT_EQ(e.text, cases[i].details);
    EXPECT_EQ(e.ip, "127.0.0.1");
    EXPECT_GT(e.date, 40000.0);
  }
  TLogQuery query;
  query.item = &item;
  query.action = 9;
  const auto one = GetLogEntries(base, query);
  ASSERT_TRUE(one.has_value());
  ASSERT_EQ(one->size(), 1u);
  EXPECT_EQ((*one)[0].text, "export.csv");
  // No entries: the server answers null.
  const TGuid nothing = NewGuid();
  query.item = &nothing;
  EXPECT_EQ(GetLogEntries(base, query)->size(), 0u);
  EXPECT_EQ(server.ConnectionCount(), 1u);
  EXPECT_EQ(WaitLevel(), 0);

  // Closing the database ends the connection.
  base.Close();
  EXPECT_EQ(base.LogClient(), nullptr);
  EXPECT_TRUE(server.WaitForClosedConnections(1, 3000));
}

// Rows are read by their bounds (which need not start at 0); anything but a 2-D table of at
// least 9 columns is refused.
TEST(ParseLogRowsTest, ReadsRowsByTheirBoundsAndRefusesOtherShapes) {
  TVariant table = TVariant::Array(kVtVariant, {{2, 5}, {9, 1}});
  TSafeArray& cells = table.ArrayRef();
  for (int r = 5; r <= 6; ++r) {
    cells.Set({r, 1}, TVariant::Double(45000.5 + r));
    cells.Set({r, 2}, TVariant::Integer(r));
    cells.Set({r, 3}, TVariant::OleStr("user"));
    cells.Set({r, 4}, r == 5 ? TVariant::Null() : TVariant::OleStr("bmFtZQ=="));
    cells.Set({r, 5}, TVariant::Null());
    cells.Set({r, 6}, r == 5 ? TVariant::Smallint(4) : TVariant::Null());
    cells.Set({r, 7}, TVariant::OleStr("pc"));
    cells.Set({r, 8}, TVariant::OleStr("10.0.0.1"));
    cells.Set({r, 9}, TVariant::Null());
  }
  const std::vector<TLogEntry> rows = ParseLogRows(table);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].action, 5);
  EXPECT_DOUBLE_EQ(rows[1].date, 45006.5);
  EXPECT_FALSE(rows[0].user_name64.has_value());
  EXPECT_EQ(rows[1].user_name64, "bmFtZQ==");
  EXPECT_EQ(rows[0].field_id, 4);
  EXPECT_FALSE(rows[1].field_id.has_value());
  EXPECT_EQ(rows[1].ip, "10.0.0.1");

  EXPECT_TRUE(ParseLogRows(TVariant::Null()).empty());
  EXPECT_TRUE(ParseLogRows(TVariant()).empty());
  EXPECT_TRUE(ParseLogRows(TVariant::Array(kVtVariant, {{0, 0}, {9, 0}})).empty());
  const TVariant bad[] = {
      TVariant::OleStr("rows"),
      TVariant::ArrayOf({TVariant::Integer(1)}),
      TVariant::Array(kVtVariant, {{1, 0}, {8, 0}}),
      TVariant::Array(kVtVariant, {{1, 0}, {9, 0}, {1, 0}}),
  };
  for (const TVariant& v : bad) EXPECT_THROW(ParseLogRows(v), EngError);
}

// "@@badpwd" and "@@baddbreg" arrive translated; the client is connected, so there is no Retry.
// Outside the logging of a database open only OK is offered; either way the client is freed
// and the next action connects anew.
TEST_F(ActionLogClientTest, ServerRefusalsAreTranslatedAndFreeTheClient) {
  struct Case {
    const char* server_message;
    const char* shown;
  };
  const Case cases[] = {
      {"@@badpwd", "The password is incorrect."},
      {"@@baddbreg", "Database is not registered or its registration is invalid."},
      {"Licence exhausted", "Licence exhausted"},
  };
  for (const Case& c : cases) {
    TestLogServer server;
    server.SetMethod("ConnectLog", [&](ServerSession&, const TSafeArray&) -> TVariant {
      throw ServerError{c.server_message, 7};
    });
    TPwdBase& base = MakeBase(server);
    ShownBox shown;
    Answer(shown, IDOK);
    EXPECT_FALSE(LogUserAction(base, kLogActionPrinting));
    EXPECT_EQ(shown.text,
              std::string("Cannot log user action.\rCannot connect to log server.\r\r") + c.shown);
    EXPECT_EQ(shown.buttons, (std::vector<std::string>{"OK"}));
    EXPECT_EQ(base.LogClient(), nullptr);
    EXPECT_TRUE(server.WaitForClosedConnections(1, 3000));
    // The next action starts again from the connection.
    ShownBox again;
    Answer(again, IDOK);
    EXPECT_FALSE(LogUserAction(base, kLogActionPrinting));
    EXPECT_EQ(server.ConnectionCount(), 2u);
    EXPECT_EQ(Methods(server), (std::vector<std::string>{"ConnectLog", "ConnectLog"}));
    EXPECT_TRUE(server.LogRows().empty());
    base_->Close();
  }
}

// The real test server with a different password: "ConnectLog" fails, no action reaches it.
TEST_F(ActionLogClientTest, AWrongLogServerPasswordLogsNothing) {
  TestLogServer server;
  TPwdBase& base = MakeBase(server, "not the secret");
  ShownBox shown;
  Answer(shown, IDOK);
  EXPECT_FALSE(LogUserAction(base, kLogActionDatabaseOpened));
  EXPECT_NE(shown.text.find("The password is incorrect."), std::string::npos);
  EXPECT_EQ(base.LogClient(), nullptr);
  EXPECT_TRUE(server.LogRows().empty());
}

// Not connected (the TLS handshake fails): Retry is offered and starts again with a new
// client; Cancel ends with false and no client.
TEST_F(ActionLogClientTest, RetryConnectsAgainAndCancelGivesUp) {
  TestLogServer server;
  TPwdBase& base = MakeBase(server, "log server secret", testing_pki::Pki().other_ca_pem);
  ShownBox first, second;
  Answer(first, IDRETRY);
  Answer(second, IDCANCEL);
  EXPECT_FALSE(LogUserAction(base, kLogActionUserLoggedOn));
  EXPECT_EQ(first.buttons, (std::vector<std::string>{"Retry", "Cancel"}));
  EXPECT_EQ(second.buttons, first.buttons);
  EXPECT_EQ(first.text.rfind("Cannot log user action.\rCannot connect to log server.\r\r", 0), 0u)
      << first.text;
  EXPECT_EQ(base.LogClient(), nullptr);
  EXPECT_TRUE(testing::Eventually([&] { return server.HandshakeFailures() == 2; }));
  EXPECT_TRUE(Methods(server).empty());

  // Retry after the CA was put right succeeds and the action is logged.
  base.SetLogServerCertificate(testing_pki::Pki().ca_pem);
  EXPECT_TRUE(LogUserAction(base, kLogActionUserLoggedOn));
  EXPECT_EQ(server.LogRows().size(), 1u);
  EXPECT_NE(base.LogClient(), nullptr);
  EXPECT_EQ(WaitLevel(), 0);
}

// A failed "LogAction" is not retried: OK only, false, the client freed.
TEST_F(ActionLogClientTest, AFailedLogActionStopsTheAction) {
  TestLogServer server;
  server.SetMethod("LogAction", [](ServerSession&, const TSafeArray&) -> TVariant {
    throw ServerError{"Log store is full.", 3};
  });
  TPwdBase& base = MakeBase(server);
  LogClientSettings().LoggingDatabaseOpen = true;
  LogClientSettings().main_window_exists = [] { return true; };
  LogClientSettings().database_properties = [](TPwdBase&) { return true; };
  ShownBox shown;
  Answer(shown, IDOK);
  bool printed = false;
  if (LogUserAction(base, kLogActionPrinting)) printed = true;
  EXPECT_FALSE(printed);
  EXPECT_EQ(shown.text, "Cannot log user action.\r\rLog store is full.");
  EXPECT_EQ(shown.buttons, (std::vector<std::string>{"OK"}));
  EXPECT_EQ(base.LogClient(), nullptr);
}

// While a database open is logged and the main window exists, "Setup..." is offered. An
// administrator reaches the properties; turning logging off there lets the action go on.
TEST_F(ActionLogClientTest, SetupOffersThePropertiesWhileADatabaseOpens) {
  TestLogServer server;
  TPwdBase& base = MakeBase(server, "not the secret");
  int properties_runs = 0;
  bool had_client = true;
  LogClientSettings().main_window_exists = [] { return true; };
  LogClientSettings().database_properties = [&](TPwdBase& db) {
    ++properties_runs;
    had_client = db.LogClient() != nullptr;
    db.SetLogUserActions(false);
    return true;
  };
  // Not while a database opens: OK only.
  {
    ShownBox shown;
    Answer(shown, IDOK);
    EXPECT_FALSE(LogUserAction(base, kLogActionPasswordCopied));
    EXPECT_EQ(shown.buttons, (std::vector<std::string>{"OK"}));
  }
  LogClientSettings().LoggingDatabaseOpen = true;
  // Without a main window: OK only.
  LogClientSettings().main_window_exists = [] { return false; };
  {
    ShownBox shown;
    Answer(shown, IDOK);
    EXPECT_FALSE(LogUserAction(base, kLogActionDatabaseOpened));
    EXPECT_EQ(shown.buttons, (std::vector<std::string>{"OK"}));
  }
  LogClientSettings().main_window_exists = [] { return true; };
  ShownBox shown;
  Answer(shown, kSetupId);
  EXPECT_TRUE(LogUserAction(base, kLogActionDatabaseOpened));
  EXPECT_EQ(shown.buttons, (std::vector<std::string>{"Setup...", "Cancel"}));
  EXPECT_EQ(properties_runs, 1);
  EXPECT_FALSE(had_client);
  EXPECT_EQ(base.LogClient(), nullptr);
  EXPECT_TRUE(server.LogRows().empty());
}

// A user without right "A" is offered the logon dialog; when nobody with the right logs on the
// answer is "Access denied." and false, and the half-connected client is gone.
TEST_F(ActionLogClientTest, SetupWithoutTheAdministratorRightIsDenied) {
  TestLogServer server;
  TPwdBase& base = MakeBase(server, "not the secret");
  LogClientSettings().LoggingDatabaseOpen = true;
  int logon_runs = 0;
  bool properties_ran = false;
  LogClientSettings().main_window_exists = [] { return true; };
  LogClientSettings().login_dialog = [&](TPwdBase&) {
    ++logon_runs;
    return false;
  };
  LogClientSettings().database_properties = [&](TPwdBase&) {
    properties_ran = true;
    return true;
  };
  base.Login(viewer_->Guid());
  ASSERT_FALSE(base.HasRight("A", true));
  ShownBox shown;
  Answer(shown, kSetupId);
  ShownBox denied;
  Answer(denied, IDOK);
  EXPECT_FALSE(ConnectLogServer(base, "", ""));
  EXPECT_EQ(logon_runs, 1);
  EXPECT_FALSE(properties_ran);
  EXPECT_EQ(denied.text, "Access denied.");
  EXPECT_EQ(denied.buttons, (std::vector<std::string>{"OK"}));
  EXPECT_EQ(WaitLevel(), 0);
  EXPECT_EQ(base.LogClient(), nullptr);
}

}  // namespace
}  // namespace pelorin
