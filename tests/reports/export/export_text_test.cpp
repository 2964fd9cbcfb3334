// The file built from a request: the name a "modified by" value stands for, and the progress
// reports of a long export, which may stop it.
#include "reports/export/export_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "database/users/permissions.h"
#include "export_test_world.h"
#include "gui/columns/column_model.h"

namespace pelorin {
namespace {

using export_testing::ExportWorld;

class ExportTextTest : public ::testing::Test {
 protected:
  TExportRequest WholeDatabase() {
    TExportRequest request;
    request.format = {",", true};
    request.start = world_.base.get();
    request.blocks.push_back({world_.base.get(), nullptr});
    return request;
  }
  ExportWorld world_;
};

TEST_F(ExportTextTest, ModifiedByGivesTheNameOfTheUser) {
  TPwdBase& base = *world_.base;
  TPwdField* by = base.OwnFields()->AddNew("By", kDataTypeString, 103, kKindModifiedBy);
  (void)by;
  TGuid user{};
  user.bytes[0] = 0x42;
  user.bytes[15] = 0x24;
  const std::string mark =
      std::string(reinterpret_cast<const char*>(user.bytes.data()), user.bytes.size()) + "alice";
  world_.r1->Edit();
  world_.r1->GetFields()->FindById(103)->WriteValue(mark.data(), mark.size());
  world_.r1->Post();
  TzqColumnsList columns;
  columns.AddField("Title", 100, 10);
  columns.AddField("By", 103, 10);
  TExportRequest request = WholeDatabase();
  request.all_columns = false;
  request.column_titles = false;
  request.blocks = {{&base, &columns}};
  std::vector<std::string> asked;
  request.user_namer = [&](TPwdBase& database, const std::string& value) {
    EXPECT_EQ(&database, &base);
    asked.push_back(value);
    return std::string("Alice Smith");
  };
  // A record nobody logged on modified shows no name, as in the record list.
  EXPECT_EQ(BuildExportText(request), "Root one,Alice Smith\r\n\"say \"\"hi\"\"\",\r\nb1,\r\n");
  EXPECT_EQ(asked, std::vector<std::string>{mark});
}

TEST_F(ExportTextTest, LongExportsReportProgressAndMayBeStopped) {
  for (int i = 0; i < 600; ++i) model_testing::AddRecord(*world_.b, {{100, "r"}});
  const TExportRequest request = WholeDatabase();
  std::vector<std::pair<int32_t, int32_t>> reports;
  const WipingString text = BuildExportText(
      request, [&](int32_t done, int32_t total) { reports.emplace_back(done, total); });
  // 603 records of the root structure: r1, the record of A, b1 and the 600 more in B.
  const std::vector<std::pair<int32_t, int32_t>> expected = {{0, 603}, {256, 603}, {512, 603}};
  EXPECT_EQ(reports, expected);
  auto stop = [](int32_t done, int32_t) {
    if (done >= 256) throw std::runtime_error("stopped");
  };
  EXPECT_THROW(BuildExportText(request, stop), std::runtime_error);
  // The rows of a list report the same way.
  TExportRequest rows = request;
  rows.layout = TExportLayout::kByRows;
  for (int i = 0; i < 300; ++i) rows.rows.push_back(world_.r1);
  reports.clear();
  BuildExportText(rows, [&](int32_t done, int32_t total) { reports.emplace_back(done, total); });
  EXPECT_EQ(reports, (std::vector<std::pair<int32_t, int32_t>>{{0, 300}, {256, 300}}));
}

// A large export built on several threads writes the bytes of the one built on the calling
// thread alone: runs that start or end inside a folder or at its edge, blocks and folders without
// records at the end, values that need quotes, escapes or several lines, and a stop on the way.
TEST_F(ExportTextTest, ThreadedExportsWriteTheBytesOfOneThread) {
  TPwdFolder* empty = model_testing::AddFolder(*world_.base, "C");
  TPwdFolder* d = model_testing::AddFolder(*world_.base, "D");
  TPwdFolder* last = model_testing::AddFolder(*world_.base, "E");
  (void)empty;
  (void)last;
  TPwdFolder* homes[] = {world_.base.get(), world_.a, world_.b, d};
  const char* values[] = {"plain", "a,b", "two\r\nlines", " lead", "say \"x\"", "[x]", "b\\s", ""};
  int added = 0;
  auto add = [&](int count) {
    for (int i = 0; i < count; ++i, ++added) {
      model_testing::AddRecord(*homes[added % 4], {{100, "r" + std::to_string(added)},
                                                   {101, values[added % 8]},
                                                   {102, values[(added + 3) % 8]}});
    }
  };
  struct Case {
    int more;  // records added before the case
    unsigned threads;
    int32_t run_records;
    bool csv;
    bool folder_names;
  };
  add(8);
  const Case cases[] = {
      {0, 2, 1, true, true},      {0, 4, 1, false, true},   {0, 3, 2, true, false},
      {9, 4, 3, true, true},      {0, 4, 5, false, false},  {1978, 0, 1000, true, true},
      {1, 0, 1000, false, true},  {1, 0, 1000, true, true}, {2000, 3, 1000, true, true},
      {0, 4, 1000, false, false},
  };
  for (const Case& c : cases) {
    add(c.more);
    TExportRequest request = WholeDatabase();
    request.format = {c.csv ? "," : "\t", c.csv};
    request.folder_names = c.folder_names;
    request.blocks.push_back({world_.a1, nullptr});
    request.threading = {1, c.run_records};
    const WipingString one = BuildExportText(request);
    request.threading = {c.threads, c.run_records};
    SCOPED_TRACE(testing::Message() << added << " records added, " << c.threads << " threads");
    EXPECT_EQ(BuildExportText(request), one);
    EXPECT_NE(one.find("r" + std::to_string(added - 1) + request.format.delimiter),
              std::string::npos);
  }
  TExportRequest request = WholeDatabase();
  request.threading = {4, 1000};
  auto stop = [](int32_t done, int32_t) {
    if (done >= 256) throw std::runtime_error("stopped");
  };
  EXPECT_THROW(BuildExportText(request, stop), std::runtime_error);
}

// A password shows only to a session with the rights to see passwords (masked as the record list
// masks it), and a record the session may not see is not written.
TEST_F(ExportTextTest, ValuesAreMaskedAsTheSessionsRightsSay) {
  TPwdBase& base = *world_.base;
  base.OwnFields()->AddNew("Pass", kDataTypeString, 104, kKindPassword);
  world_.ra->Edit();
  world_.ra->GetFields()->FindById(104)->SetAsText("pw-A");
  world_.ra->Post();
  const TGuid alice = model_testing::AddDatabaseUser(base, "alice", "V")->Guid();
  const TGuid bob = model_testing::AddDatabaseUser(base, "bob", "V")->Guid();
  const TGuid carol = model_testing::AddDatabaseUser(base, "carol", "V")->Guid();
  world_.a->SetInheritPermissions(false);
  world_.a->Permissions()->Clear();
  world_.a->Permissions()->AddNew(alice, "VM", "");
  world_.a->Permissions()->AddNew(bob, "V", "M");
  TzqColumnsList columns;
  columns.AddField("Title", 100, 10);
  columns.AddField("Pass", 104, 10);
  TExportRequest request;
  request.format = {",", true};
  request.start = world_.a;
  request.blocks = {{&base, &columns}};
  request.all_columns = false;
  request.column_titles = false;
  struct Row {
    TGuid who;
    const char* text;
  };
  const Row rows[] = {
      {alice, "\"say \"\"hi\"\"\",pw-A\r\n"},
      {bob, "\"say \"\"hi\"\"\",******\r\n"},
      // The folder's list has no entry for carol: she sees none of its records.
      {carol, ""},
  };
  for (const Row& row : rows) {
    base.Login(row.who);
    EXPECT_EQ(BuildExportText(request), row.text);
  }
}

}  // namespace
}  // namespace pelorin
