// Sorting records by their passwords leaves none of them in freed memory, in a program that
// does not replace operator new with the wiping one. This program replaces the global operator
// delete with one that, while a test watches, looks through every block it frees for the
// marked values; it is a program of its own, so the replacement reaches no other test.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "database/items/fields.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"
#include "database/support/model_test_support.h"
#include "database/transfer/item_sort.h"
#include "platform/text_time/text.h"
#include "support/freed_blocks_watch.h"

namespace pelorin {
namespace {

using namespace model_testing;

// Every value of the test begins with this mark; nothing else the program frees holds it.
constexpr std::string_view kMark = "Qz#7";

TEST(SortKeysTest, SortingByPasswordsLeavesNoneInFreedMemory) {
  std::unique_ptr<TPwdBase> base = NewOpenBase();
  TPwdFolder* folder = AddFolder(*base, "All");
  constexpr int kRecords = 100;
  for (int i = 0; i < kRecords; ++i) {
    auto* record =
        static_cast<TPwdPassword*>(folder->GetItems()->AddNew(kItemTypeRecord, false, nullptr));
    const std::string n = std::to_string((i * 37) % kRecords);
    record->GetFields()->FindById(0)->SetAsText("title " + n);
    // Short values live inside the key itself, long ones in a block of their own.
    const std::string password = std::string(kMark) + (i % 2 == 0 ? n : n + " a long password");
    record->GetFields()->FindById(8)->SetAsText(password);
    record->Post();
  }
  TPwdItemsList& records = base->Records();
  ASSERT_EQ(records.Count(), kRecords);

  testing::FreedBlocksWatch::Start(kMark);
  folder->SortRecords(8, 0);
  EXPECT_EQ(testing::FreedBlocksWatch::Stop(), 0);

  // The sort did happen: the passwords come in order.
  std::string previous;
  for (TPwdItem* item : records.Items()) {
    const std::string value =
        static_cast<TPwdPassword*>(item)->GetFields()->FindById(8)->GetDisplayText();
    EXPECT_LE(AnsiCompareText(previous, value), 0) << previous << " " << value;
    previous = value;
  }
}

}  // namespace
}  // namespace pelorin
