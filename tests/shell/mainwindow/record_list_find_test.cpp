// The record list's type-ahead: the first record from the start row on whose title begins with
// the typed text, without regard to case and without wrapping round.
#include <gtest/gtest.h>

#include "database/file/pwd_base.h"
#include "database/items/fields.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"
#include "shell/mainwindow/folder_contents.h"

namespace pelorin::shell {
namespace {

TEST(RecordListFindTest, TheFirstTitleFromTheStartRowThatBeginsWithTheText) {
  TPwdBase base;
  base.SetPassword("database password");
  for (const char* title : {"Bank", "mail", "Mailbox", "Zoo"}) {
    auto* record =
        static_cast<TPwdPassword*>(base.GetItems()->AddNew(kItemTypeRecord, false, nullptr));
    record->GetFields()->FindById(0)->SetAsText(title);
    record->Post();
  }
  // The rows of the list are the database's collected records.
  ASSERT_EQ(base.Records().Count(), 4);
  struct Case {
    int start;
    const char* text;
    int row;
  };
  const Case cases[] = {
      {0, "MA", 1}, {2, "ma", 2}, {3, "ma", -1},  // no wrap-around to the start
      {0, "z", 3},  {0, "", 0},   {0, "Bankx", -1}, {-5, "b", 0}, {9, "b", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + " " + c.text);
    EXPECT_EQ(RecordListFindItem(base, c.start, c.text), c.row);
  }
}

}  // namespace
}  // namespace pelorin::shell
