/*
 * Sends stored rights strings through MigrateOldRights, UserRightsToBoxes and BoxesToUserRights,
 * and compares the ticked letters and the string that comes back.
 */
#include "editors/users/user_rights_boxes.h"

#include <gtest/gtest.h>

#include <vector>

namespace pelorin::editors {
namespace {

TEST(UserRightsBoxesTest, RightsShowOnTheBoxesAndComeBackInBoxOrder) {
  struct Case {
    const char* stored;
    const char* checked;  // the letters of the checked boxes
    const char* given_back;
  };
  // Letters come back in the order of kUserRights, so "FSVI" returns as "IVSF"; with no box ticked
  // the result is "-", not an empty string.
  const std::vector<Case> cases = {
      {"", "AIUDVMPLSF", "AIUDVMPLSF"},
      {"-", "", "-"},
      {"O", "IUD", "IUD"},
      {"VO", "IUDV", "IUDV"},
      {"FSVI", "IVSF", "IVSF"},
      {"A", "A", "A"},
      {"P", "P", "P"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    const UserRightsChecks checked = UserRightsToBoxes(MigrateOldRights(c.stored));
    std::string letters;
    for (size_t k = 0; k < kUserRights.size(); ++k) {
      if (checked[k]) letters += kUserRights[k].letter;
    }
    EXPECT_EQ(letters, c.checked);
    EXPECT_EQ(BoxesToUserRights(checked), c.given_back);
  }
  // One call expands a single "O", so the second is still there.
  EXPECT_EQ(MigrateOldRights("OO"), "IUDO");
  EXPECT_EQ(std::string(kUserRights[6].caption), "Print and export");
}

}  // namespace
}  // namespace pelorin::editors
