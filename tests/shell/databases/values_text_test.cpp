// The values text that "add" and the browser side hand in: splitting with quotes, the first "="
// of an entry, unquoting, line breaks, the special names and the checks of icons and field ids.
#include "shell/databases/values_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/attachments/icon_list.h"
#include "database/support/model_test_support.h"
#include "gui/dialogs/modal_script.h"
#include "gui/forms/form.h"
#include "support/offscreen_test.h"

namespace pelorin::shell {
namespace {

using model_testing::NewOpenBase;
using model_testing::TextByName;

struct SplitCase {
  const char* text;
  std::vector<ValueEntry> entries;
};

TEST(ValuesTextTest, SplitsAtCommasOutsideQuotesAndAtTheFirstEquals) {
  const std::vector<SplitCase> cases = {
      {"Title=Mail", {{"Title", "Mail"}}},
      {" Title = Mail , User name = joe ", {{"Title", "Mail"}, {"User name", "joe"}}},
      // A quoted value keeps its commas and loses its quotes; a doubled quote is one.
      {"Title=\"a, b, c\",URL=x", {{"Title", "a, b, c"}, {"URL", "x"}}},
      {"Title=\"say \"\"hi\"\"\"", {{"Title", "say \"hi\""}}},
      // "=" inside the value stays there.
      {"URL=http://h/?a=1&b=2", {{"URL", "http://h/?a=1&b=2"}}},
      {"URL=\"a=b,c=d\"", {{"URL", "a=b,c=d"}}},
      // A quoted name may hold "=" and ",".
      {"\"odd=name, really\"=v", {{"odd=name, really", "v"}}},
      // Empty values are values; entries without "=" or without a name are left out.
      {"Title=,Account=", {{"Title", ""}, {"Account", ""}}},
      {"no equals,=lost,,Title=kept", {{"Title", "kept"}}},
      {"", {}},
      // 0x01 is CR LF; real line breaks inside a value stay, around an entry they are trimmed.
      {"Description=one\x01two", {{"Description", "one\r\ntwo"}}},
      {"\r\nDescription=\"a\r\nb\"\r\n", {{"Description", "a\r\nb"}}},
      // An unclosed quote runs to the end of the text: nothing after it separates.
      {"Title=\"open, URL=x", {{"Title", "\"open, URL=x"}}},
  };
  for (const SplitCase& c : cases) {
    EXPECT_EQ(SplitValuesText(c.text), c.entries) << c.text;
  }
}

TEST(ValuesTextTest, IconNumbersOutsideTheKnownIconsGiveNoIcon) {
  struct IconCase {
    const char* value;
    int32_t custom;
    int32_t icon;
  };
  const std::vector<IconCase> cases = {
      {"3", 0, 3},   {"0", 0, 0},   {"22", 0, 22}, {"23", 0, 0},
      {"23", 1, 23}, {"24", 1, 0},  {"-1", 0, 0},  {"abc", 0, 0},
      {"3x", 0, 0},  {" 5 ", 0, 5}, {"", 0, 0},    {"99999999999", 5, 0},
  };
  for (const IconCase& c : cases) {
    EXPECT_EQ(CheckedIconNumber(c.value, c.custom), c.icon) << c.value << " / " << c.custom;
  }
}

class ValuesTextApplyTest : public pelorin::testing::OffscreenTest {
 protected:
  void SetUp() override {
    OffscreenTest::SetUp();
    SetUserFormatSettings(model_testing::TestFormat());
    db_ = NewOpenBase();
    record_ = static_cast<TPwdPassword*>(db_->GetItems()->AddNew(kItemTypeRecord, false, nullptr));
  }
  void TearDown() override {
    record_->Cancel();
    db_.reset();
    OffscreenTest::TearDown();
  }
  std::string Text(const std::string& name) { return TextByName(*record_, name); }

  std::unique_ptr<TPwdBase> db_;
  TPwdPassword* record_ = nullptr;
};

TEST_F(ValuesTextApplyTest, NamesAndSpecialKeysReachTheirFields) {
  ApplyValuesText(*record_,
                  "title=Mail,\"User name\"=\"joe, jr\",@url@=http://x/?a=b,@password@=s3cret,"
                  "@#2=acc,@icon@=3,Description=l1\x01l2,Nobody=ignored");
  EXPECT_EQ(Text("Title"), "Mail");  // names compare without regard to case
  EXPECT_EQ(Text("User name"), "joe, jr");
  EXPECT_EQ(Text("URL"), "http://x/?a=b");
  EXPECT_EQ(Text("Password"), "s3cret");
  EXPECT_EQ(Text("Account"), "acc");
  EXPECT_EQ(Text("Description"), "l1\r\nl2");
  EXPECT_EQ(record_->Icon(), 3);
}

TEST_F(ValuesTextApplyTest, TheTitleKeyAndFieldIdsAreChecked) {
  ApplyValuesText(*record_, "@title@=T,@#999=x,@#=y,@#1x=z,@#-1=w,@#1=user");
  EXPECT_EQ(Text("Title"), "T");
  EXPECT_EQ(Text("User name"), "user");
  EXPECT_EQ(Text("Account"), "");
}

TEST_F(ValuesTextApplyTest, AnIconBeyondTheKnownOnesGivesNoIcon) {
  ApplyValuesText(*record_, "@icon@=5");
  EXPECT_EQ(record_->Icon(), 5);
  ApplyValuesText(*record_, "@icon@=23");  // no custom icon in this database
  EXPECT_EQ(record_->Icon(), 0);
  ApplyValuesText(*record_, "@icon@=100000");
  EXPECT_EQ(record_->Icon(), 0);
}

TEST_F(ValuesTextApplyTest, SystemFieldsAreLeftAloneButExpiryIsTaken) {
  ApplyValuesText(*record_,
                  "Created=01/01/2001,Modified=01/01/2001,Modified by=x,"
                  "Expire on=31/12/2030");
  EXPECT_EQ(Text("Created"), "");
  EXPECT_EQ(Text("Modified"), "");
  EXPECT_EQ(Text("Modified by"), "");
  EXPECT_EQ(Text("Expire on"), "31/12/2030");
}

TEST_F(ValuesTextApplyTest, ARefusedValueIsShownAndTheOthersAreStillApplied) {
  std::string shown;
  gui::QueueModalAnswer([&shown](gui::Form& box) {
    shown = box.Caption();
    box.SetModalResult(1);
  });
  ApplyValuesText(*record_, "Expire on=not a date,Title=after");
  EXPECT_EQ(gui::PendingModalAnswers(), 0u) << "the refused value was not shown";
  EXPECT_EQ(Text("Expire on"), "");
  EXPECT_EQ(Text("Title"), "after");
}

}  // namespace
}  // namespace pelorin::shell
