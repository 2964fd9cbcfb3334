// The renumbering of custom icons after "Custom images" hands back its list.
#include "editors/images/icon_renumbering.h"

#include <gtest/gtest.h>

namespace pelorin {
namespace {

// Custom icons are numbered from 23, so map[i] turns icon 23 + i into 23 + map[i]. For a deleted
// icon the map names whatever now stands at its place, or -23 if nothing does, which makes the
// number 0.
struct RenumberCase {
  const char* name;
  std::vector<int32_t> entries;  // the dialog's entries: old positions, or >= old for added
  int32_t old_count;
  std::vector<int32_t> map;
  // Item icon numbers before and after.
  std::vector<std::pair<int32_t, int32_t>> items;
};

TEST(IconRenumberingTest, MapAndItemNumbers) {
  const std::vector<RenumberCase> cases = {
      {"the second of three deleted: 24 and 25 both show the former 25",
       {0, 2},
       3,
       {0, 1, 1},
       {{23, 23}, {24, 24}, {25, 24}, {5, 5}}},
      {"the last of three deleted: its items get icon 0",
       {0, 1},
       3,
       {0, 1, -23},
       {{23, 23}, {24, 24}, {25, 0}}},
      {"one added at the end: every number stays",
       {0, 1, 2, 3},
       3,
       {0, 1, 2},
       {{23, 23}, {25, 25}}},
      {"the last deleted and one added: its items take the added icon",
       {0, 1, 3},
       3,
       {0, 1, 2},
       {{25, 25}}},
      {"the first deleted and one added: the next kept icon takes its items",
       {1, 2, 3},
       3,
       {0, 0, 1},
       {{23, 23}, {24, 23}, {25, 24}}},
      {"every icon deleted", {}, 2, {-23, -23}, {{23, 0}, {24, 0}, {22, 22}}},
      {"a number past the old icons stays as it is", {0}, 1, {0}, {{30, 30}}},
  };
  for (const RenumberCase& c : cases) {
    SCOPED_TRACE(c.name);
    // For entries {0, 2} of three, old position 1 is gone and position 2 moves to 1, giving {0, 1,
    // 1}; icon 25 then becomes 23 + 1 = 24. Numbers below 23 or beyond the map, such as 22 and 30,
    // stay unchanged.
    const std::vector<int32_t> map = BuildIconRenumbering(c.entries, c.old_count);
    EXPECT_EQ(map, c.map);
    for (const auto& [before, after] : c.items)
      EXPECT_EQ(RenumberIcon(before, map), after) << before;
  }
}

}  // namespace
}  // namespace pelorin
