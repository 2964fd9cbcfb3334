// The action log of a database that logs user actions to a server: the program logs the opening
// there, the window lists the database's own changes together with the server's rows, the
// filter narrows both to one user and one day, and "Delete changes..." removes the listed local
// changes from the database file (the server's rows stay).
#include <signal.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "database/changes/change_log.h"
#include "database/file/pwd_base.h"
#include "database/items/fields.h"
#include "database/items/pwd_folder.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"
#include "database/streams/crypt_algorithms.h"
#include "database/users/pwd_users.h"
#include "e2e/e2e_session.h"
#include "e2e/e2e_vault.h"
#include "logclient/client.h"
#include "logclient/test_log_server.h"
#include "logclient/test_pki.h"
#include "platform/system/guid.h"
#include "platform/text_time/date_time.h"

namespace pelorin::e2e {
namespace {

const std::string kPassword = "e2e password";
const std::string kLogPassword = "log server secret";

// What the local change log holds: who changed the record, how many days before today (0:
// earlier today), and the new title.
struct LocalChange {
  const char* user;
  int days_ago;
  const char* new_title;
};
constexpr LocalChange kLocalChanges[] = {
    {"ann", 10, "mail 1"}, {"bob", 6, "mail 2"}, {"ann", 0, "mail 3"}, {"bob", 0, "mail 4"}};

class ActionLogServerE2eTest : public E2eTest {
 protected:
  std::string Folder() const { return root_ + "/data/pelorin/Bases"; }
  std::string FileName() const { return Folder() + "/RJV1.dat"; }

  // A server on the program's port at a loopback address of this test's own, with a key issued
  // for that address by the CA the database trusts.
  void StartServer() {
    std::mt19937 random(static_cast<unsigned>(::getpid()) ^ std::random_device{}());
    for (int attempt = 0; attempt < 20 && server_ == nullptr; ++attempt) {
      address_ =
          "127.91." + std::to_string(random() % 250 + 1) + "." + std::to_string(random() % 250 + 1);
      identity_ = testing_pki::IssueServerKey("IP:" + address_);
      testing::TestLogServer::Options options;
      options.identity = &identity_;
      options.log_password = kLogPassword;
      options.address = address_;
      options.port = static_cast<uint16_t>(std::stoi(kLogServerPort));
      try {
        server_ = std::make_unique<testing::TestLogServer>(options);
      } catch (const std::exception&) {
        // The address and port are in use: another one.
      }
    }
    ASSERT_NE(server_, nullptr) << "no loopback address to listen on";
  }

  // "Vault": the record "webmail" in "Mail", users ann and bob, the local changes above, and
  // the settings of the log server. The server holds earlier rows of ann and bob.
  void WriteVault() {
    RegisterDefaultCryptAlgorithms();
    std::filesystem::create_directories(Folder());
    TPwdBase base;
    base.SetFileName(FileName());
    base.SetPassword(kPassword);
    base.SetName("Vault");
    for (const char* name : {"ann", "bob"}) {
      TPwdBaseUser* user = base.Users().AddNew();
      user->SetName(name);
      user->SetRights("IUV");
      guids_[name] = user->Guid();
    }
    auto* folder = AddFolder(base.GetItems(), "Mail");
    auto* record = NewRecord(folder->GetItems(), {{0, "webmail"}});
    record->Post();
    record_ = record->Guid();
    base.ChangesLog().Clear();
    base.SetLogChanges(true);
    now_ = Now();
    today_ = std::floor(now_);
    for (const LocalChange& change : kLocalChanges) {
      TPwdBaseChangeRec& c = base.ChangesLog().Add();
      c.Date = Earlier(change.days_ago);
      c.UserGuid = guids_[change.user];
      c.ItemGuid = record_;
      c.ParentGuid = folder->Guid();
      c.FieldId = 0;
      c.Action = 1;  // update
      c.SetOldValue("webmail");
      c.SetNewValue(change.new_title);
      c.ComputerName = "desk";
      c.HostAddress = "10.0.0.7";
    }
    base.SetLogUserActions(true);
    base.SetLogServer(address_);
    base.SetLogServerCertificate(testing_pki::Pki().ca_pem);
    base.SetLogServerPassword(kLogPassword);
    base.Save();
    base.Close();
    // Earlier rows of the server: ann viewed the password 8 days ago and exported today, bob
    // printed today.
    const struct {
      const char* user;
      int32_t code;
      int days_ago;
      const char* text;
    } rows[] = {{"ann", 7, 8, "viewed"}, {"bob", 8, 0, "printed"}, {"ann", 9, 0, "exported"}};
    for (const auto& row : rows) {
      server_->AddLogRow({Earlier(row.days_ago), row.code, GuidToStringNoBraces(guids_[row.user]),
                          TVariant::Null(), TVariant::OleStr(GuidToStringNoBraces(record_)),
                          TVariant::Null(), "desk-" + std::string(row.user), "10.0.0.9",
                          TVariant::OleStr(row.text)});
    }
  }

  // `days_ago` days before today, in the middle of that day; today: between midnight and now.
  double Earlier(int days_ago) const {
    return days_ago == 0 ? today_ + (now_ - today_) / 2 : today_ - days_ago + 0.5;
  }

  // The "GetLog" calls the server answered, in order.
  std::vector<TVariant> GetLogCalls() {
    std::vector<TVariant> calls;
    for (const auto& call : server_->Calls()) {
      if (call.method == "GetLog") calls.push_back(call.arguments);
    }
    return calls;
  }

  // Opens the action log of the whole database: the filter comes first.
  std::string OpenFilter(const std::string& main) {
    SendKeys(main, "Home");
    SendKeys(main, "alt+v Return");
    return WaitForWindow("Filter");
  }

  // The scenario: everything listed, then one user's changes of today, deleted.
  void ListFilterAndDelete();

  std::unique_ptr<testing::TestLogServer> server_;
  testing_pki::CertifiedKey identity_;
  std::string address_;
  std::map<std::string, TGuid> guids_;
  TGuid record_{};
  double now_ = 0;
  double today_ = 0;
};

void ActionLogServerE2eTest::ListFilterAndDelete() {
  StartServer();
  ASSERT_FALSE(HasFatalFailure());
  WriteVault();
  ProgramRun& run = Start();
  const std::string main = WaitForWindow("Pelorin");
  ASSERT_FALSE(main.empty()) << run.ErrorOutput();
  ASSERT_NO_FATAL_FAILURE(ExpandWithPassword(main, kPassword, run));
  // The opening is logged on the server ("Open DB", code 3).
  ASSERT_TRUE(WaitFor(
      [&] {
        for (const auto& row : server_->LogRows()) {
          if (row.code == 3) return true;
        }
        return false;
      },
      20s))
      << run.ErrorOutput();

  // Everything: the four local changes and the four rows of the server.
  std::string filter = OpenFilter(main);
  ASSERT_FALSE(filter.empty()) << run.ErrorOutput();
  SendKeys(filter, "Return");
  std::string log = WaitForWindow("Action Log");
  ASSERT_FALSE(log.empty()) << run.ErrorOutput();
  ASSERT_TRUE(WaitFor([&] { return GetLogCalls().size() == 1; }, 10s));
  {
    const std::vector<TVariant> calls = GetLogCalls();
    const TSafeArray& args = calls[0].ArrayRef();
    EXPECT_EQ(args.GetFlat(1).AsDouble(), 0.0);
    EXPECT_EQ(args.GetFlat(2).AsDouble(), 0.0);
    EXPECT_EQ(args.GetFlat(4).AsString(), "");
  }
  Screenshot("1-local-and-server-rows");
  SendKeys(log, "Escape");
  ASSERT_TRUE(WaitWindowGone("Action Log"));

  // Today's entries of ann: both date boxes ticked (they show today), the user chosen by
  // typing in the user list. The computer box is the known place to start the keys from.
  filter = OpenFilter(main);
  ASSERT_FALSE(filter.empty()) << run.ErrorOutput();
  constexpr WindowLayout kFilter{393, 199};
  ClickAt(filter, kFilter, 101, 34);                  // the From box's tick
  ClickAt(filter, kFilter, 255, 34);                  // the To box's tick
  ClickAt(filter, kFilter, 200, 130);                 // the computer box
  Xdo("key --clearmodifiers shift+Tab shift+Tab a");  // Action, then User: "ann"
  Screenshot("2-filter-ann-today");
  SendKeys(filter, "Return");
  log = WaitForWindow("Action Log");
  ASSERT_FALSE(log.empty()) << run.ErrorOutput();
  ASSERT_TRUE(WaitFor([&] { return GetLogCalls().size() == 2; }, 10s));
  {
    const std::vector<TVariant> calls = GetLogCalls();
    const TSafeArray& args = calls[1].ArrayRef();
    EXPECT_EQ(args.GetFlat(1).AsDouble(), today_);
    EXPECT_EQ(args.GetFlat(2).AsDouble(), today_);
    EXPECT_EQ(args.GetFlat(4).AsString(), GuidToStringNoBraces(guids_["ann"]));
  }
  Screenshot("3-ann-today");

  // "Delete changes..." from the list's menu (its last command), confirmed with Yes.
  ClickAt(log, {632, 297}, 316, 150, 3);
  Screenshot("3b-list-menu");
  Xdo("key --clearmodifiers Up Return");
  const std::string box = WaitForWindow("Confirmation");
  ASSERT_FALSE(box.empty()) << run.ErrorOutput();
  Screenshot("4-delete-question");
  SendKeys(box, "shift+Tab space");  // from the default No to Yes
  ASSERT_TRUE(WaitWindowGone("Confirmation"));
  // The server's row stays listed.
  Screenshot("5-after-delete");
  SendKeys(log, "Escape");
  ASSERT_TRUE(WaitWindowGone("Action Log"));
  const auto written = std::filesystem::last_write_time(FileName());
  SendKeys(main, "ctrl+s");
  WaitFor([&] { return std::filesystem::last_write_time(FileName()) != written; }, 10s);
  ASSERT_NO_FATAL_FAILURE(EndsCleanly(run));

  // Only ann's change of today went from the file; the server kept every row.
  TPwdBase base;
  base.SetFileName(FileName());
  base.Open(kPassword);
  std::vector<std::string> titles;
  for (int32_t i = 0; i < base.ChangesLog().Count(); ++i) {
    titles.emplace_back(base.ChangesLog().GetItem(i).GetNewValue().view());
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"mail 1", "mail 2", "mail 4"}));
  base.Close();
  EXPECT_EQ(server_->LogRows().size(), 4u);
}

TEST_F(ActionLogServerE2eTest, ServerRowsAreListedFilteredAndTheListedChangesDeleted) {
  ListFilterAndDelete();
}

TEST_F(ActionLogServerE2eTest, TheSameAtOneAndAHalfTimesTheSize) {
  environment_["QT_SCALE_FACTOR"] = "1.5";
  ListFilterAndDelete();
}

}  // namespace
}  // namespace pelorin::e2e
