// The record window's page and row planner over fixture field lists.
#include "editors/record_window/field_layout_plan.h"

#include <gtest/gtest.h>

#include "database/items/fields.h"

namespace pelorin {
namespace {

constexpr uint8_t S = kDataTypeString;
constexpr uint8_t D = kDataTypeDate;
constexpr uint8_t C = kDataTypeCheckbox;

// One planner input and the plan expected for it. Field numbers in pages, icon_box and title are
// positions in fields, not orders; -1 means that no field takes the role.
struct PlanCase {
  const char* name;
  // Each entry reads type, kind, order, section: {D, kKindCreated, 7, 1} is a date with order 7 in
  // section 1.
  std::vector<TPlanField> fields;
  int32_t sections;
  // Not the same as having one page: three sections with all fields in the first give true and
  // three pages, while a second section whose only field is dropped gives false and one page.
  bool single_page;
  // Per kept page: its section and its fields.
  std::vector<std::pair<int32_t, std::vector<int32_t>>> pages;
  // Can differ from title: in the stamps case the icon box goes to the password at 2 and the title
  // to the created date at 1.
  int32_t icon_box;
  int32_t title;
  // Also false when there is no title at all.
  bool title_is_string;
};

TEST(FieldLayoutPlanTest, PagesRowsTitleAndIconBox) {
  // In the first case section 0 has orders 0, 1, 2, 3 at positions 1, 5, 2, 3, and those positions
  // are the page's field list.
  const std::vector<PlanCase> cases = {
      {"the default fields: title first, password, then dates of the second section",
       {{D, kKindCreated, 7, 1},
        {S, kKindRegular, 0, 0},
        {S, kKindPassword, 2, 0},
        {S, kKindUrl, 3, 0},
        {D, kKindModified, 8, 1},
        {S, kKindRegular, 1, 0},
        {D, kKindExpires, 6, 1},
        {S, kKindModifiedBy, 9, 1}},
       2,
       false,
       {{0, {1, 5, 2, 3}}, {1, {6, 0, 4, 7}}},
       1,
       1,
       true},
      {"one section holds everything: a single page, the empty section stays",
       {{S, kKindRegular, 1, 0}, {S, kKindRegular, 0, 0}},
       3,
       true,
       {{0, {1, 0}}, {1, {}}, {2, {}}},
       1,
       1,
       true},
      {"a duplicate order hides the later field",
       {{S, kKindRegular, 0, 0},
        {S, kKindRegular, 1, 0},
        {S, kKindRegular, 1, 0},
        {S, kKindRegular, 2, 1}},
       2,
       false,
       {{0, {0, 1}}, {1, {3}}},
       0,
       0,
       true},
      {"an order below one placed on an earlier page is not shown, its page goes",
       {{S, kKindRegular, 5, 0}, {S, kKindRegular, 6, 0}, {S, kKindRegular, 2, 1}},
       2,
       false,
       {{0, {0, 1}}},
       0,
       0,
       true},
      {"stamps and the password never name the record; a date can",
       {{S, kKindModifiedBy, 0, 0},
        {D, kKindCreated, 1, 0},
        {S, kKindPassword, 2, 0},
        {S, kKindRegular, 3, 0}},
       1,
       true,
       {{0, {0, 1, 2, 3}}},
       2,
       1,
       false},
      {"a checkbox gets an editor and can be the title row",
       {{C, kKindRegular, 0, 0}, {S, kKindRegular, 1, 0}},
       1,
       true,
       {{0, {0, 1}}},
       0,
       0,
       false},
      {"a field of a type without editor is placed but never the title",
       {{kDataTypeRaw16, kKindRegular, 0, 0}, {S, kKindRegular, 1, 0}},
       1,
       true,
       {{0, {0, 1}}},
       0,
       1,
       true},
      {"no fields: one empty page per section in single-page mode",
       {},
       2,
       true,
       {{0, {}}, {1, {}}},
       -1,
       -1,
       false},
  };
  for (const PlanCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TFieldLayoutPlan plan = PlanFieldLayout(c.fields, c.sections);
    EXPECT_EQ(plan.SinglePage, c.single_page);
    // Stops here on a different page count, because the loop below indexes plan.Pages by the
    // expected count.
    ASSERT_EQ(plan.Pages.size(), c.pages.size());
    for (size_t i = 0; i < c.pages.size(); ++i) {
      EXPECT_EQ(plan.Pages[i].Section, c.pages[i].first);
      EXPECT_EQ(plan.Pages[i].Fields, c.pages[i].second);
    }
    EXPECT_EQ(plan.IconBoxField, c.icon_box);
    EXPECT_EQ(plan.TitleField, c.title);
    EXPECT_EQ(plan.TitleIsString, c.title_is_string);
  }
}

}  // namespace
}  // namespace pelorin
