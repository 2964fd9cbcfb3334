// The report of expired records over open and closed databases (the closed ones read without
// their password and dropped again), and the names behind user marks.
#include "shell/databases/expired_records.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <string>

#include "database/support/model_test_support.h"
#include "database/users/pwd_users.h"
#include "gui/dialogs/modal_script.h"
#include "gui/forms/form.h"
#include "platform/accounts/accounts_sid_cache.h"
#include "platform/accounts/sid.h"
#include "shell/databases/discovery_test_support.h"
#include "shell/editing/scripted_record_window.h"
#include "shell/program/shell_state.h"

namespace pelorin::shell {
namespace {

using model_testing::AddFolder;
using model_testing::AddRecord;

// Database files are written into the test folder, listed by RefreshDatabases and then checked by
// ReportExpiredRecords, whose message box is caught by an answer queued beforehand. The checks
// cover the text of the box and also the state the databases are left in, since closed ones are
// read for the report and must look untouched afterwards. The last test stands apart: it builds
// user marks byte by byte and lets UserNameFromGuid turn them into names.
constexpr int32_t kExpires = 7;

class ExpiredRecordsTest : public testing::DiscoveryTest {
 protected:
  void SetUp() override {
    DiscoveryTest::SetUp();
    // The expiry dates in these tests are written day first, as in 31/12/2099, so they depend on
    // this format and not on the one of the machine.
    SetUserFormatSettings(model_testing::TestFormat());
  }
  // A database file with records expiring on these dates ("" for none), one per record, the
  // last one in a sub-folder.
  void WriteWithExpiries(const std::string& file, const std::string& name,
                         const std::vector<std::string>& dates) {
    testing::WriteDatabase(Path(file), name);
    TPwdBase base;
    base.SetFileName(Path(file));
    base.Open(testing::kTestPassword);
    TPwdFolder* sub = AddFolder(base, "Sub");
    for (size_t i = 0; i < dates.size(); ++i) {
      // With four dates the first three go into the database itself and the fourth into "Sub"; a
      // single date goes straight into "Sub", so a search that skipped sub-folders would miss it.
      TPwdFolder& folder = i + 1 == dates.size() ? *sub : static_cast<TPwdFolder&>(base);
      if (dates[i].empty()) {
        AddRecord(folder, {{0, "r"}});
      } else {
        AddRecord(folder, {{0, "r"}, {kExpires, dates[i]}});
      }
    }
    base.Save();
    base.Close();
  }
};

TEST_F(ExpiredRecordsTest, OpenAndClosedDatabasesAreReportedTogether) {
  // Alpha counts 2, the dates in 2000 and 2001, the latter in the sub-folder; the record for 2099
  // and the one without a date don't count.
  WriteWithExpiries("RJV1.dat", "Alpha", {"01/01/2000", "31/12/2099", "", "02/02/2001"});
  WriteWithExpiries("RJV2.dat", "Beta", {"01/01/2000"});
  WriteWithExpiries("RJV3.dat", "Clean", {"31/12/2099", ""});
  static_cast<void>(RefreshDatabases({}));
  ASSERT_EQ(DatabaseList().size(), 3u);
  // Only the first database is opened; the other two stay closed, so the report has to cover both
  // kinds.
  DatabaseList()[0]->Open(testing::kTestPassword);
  std::string shown;
  gui::QueueModalAnswer([&shown](gui::Form& box) {
    shown = AllTexts(box);
    box.SetModalResult(gui::kModalOk);
  });
  ReportExpiredRecords();
  EXPECT_NE(shown.find("The following databases contain expired records:"), std::string::npos)
      << shown;
  // The box shows the CR of the report as a line break.
  EXPECT_NE(shown.find("Alpha (expired records: 2),\nBeta (expired records: 1)."),
            std::string::npos)
      << shown;
  EXPECT_EQ(shown.find("Clean"), std::string::npos) << shown;
  // The check is remembered as a whole day, with the time of day cut off.
  EXPECT_EQ(ShellRunState().ExpiredCheckDate, std::trunc(Now()));
  EXPECT_TRUE(DatabaseList()[0]->IsOpen());
  EXPECT_FALSE(DatabaseList()[1]->IsOpen()) << "no password was asked for";
  EXPECT_TRUE(DatabaseList()[1]->GetItems()->Empty()) << "the plain tree is dropped again";
}

TEST_F(ExpiredRecordsTest, NothingExpiredShowsNothing) {
  WriteWithExpiries("RJV1.dat", "Alpha", {"31/12/2099"});
  static_cast<void>(RefreshDatabases({}));
  ReportExpiredRecords();  // an unanswered box would fail the test
}

TEST_F(ExpiredRecordsTest, UserMarksNameTheirUserOrTheAccountOfAGroupLogon) {
  auto db = model_testing::NewOpenBase();
  TPwdBaseUser* user = db->Users().AddNew();
  user->SetName("alice");
  TPwdBaseUser* group = db->Users().AddNew();
  group->SetName("Staff");
  group->SetKind(kUserKindWindowsGroup);
  auto mark = [](const TPwdBaseUser& u, const std::string& rest = {}) {
    // The length of 16 is given explicitly because a GUID may contain zero bytes, which would
    // otherwise end the string early.
    return std::string(reinterpret_cast<const char*>(u.Guid().bytes.data()), 16) + rest;
  };
  // Despite its name this is the SID of whichever account runs the test, which is root only when
  // the test runs as root.
  const std::string root_sid = Sid::ForUser(::getuid()).Bytes();
  const std::string account = SidToNameCached(root_sid, false);
  struct Case {
    std::string text;
    std::string name;
  };
  // "short" has fewer than the 16 bytes of a GUID, and sixteen 0x7f bytes match no user. A SID
  // behind alice's GUID changes nothing, while behind a group's GUID it gives the account's name,
  // or the group's own if the account has none.
  const Case cases[] = {
      {"short", "<unknown>"},  {std::string(16, '\x7f'), "<unknown>"},
      {mark(*user), "alice"},  {mark(*user, root_sid), "alice"},
      {mark(*group), "Staff"}, {mark(*group, root_sid), account.empty() ? "Staff" : account},
  };
  for (const Case& c : cases) {
    std::string name;
    UserNameFromGuid(*db, c.text, name);
    EXPECT_EQ(name, c.name);
  }
}

}  // namespace
}  // namespace pelorin::shell
