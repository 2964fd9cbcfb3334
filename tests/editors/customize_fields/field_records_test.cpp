// The record operations of "Customize fields": sorting by section and order, moving fields
// across section borders, putting a field into another section, deleting and moving sections,
// the type-change question and the check of default values.
#include "editors/customize_fields/field_records.h"

#include <gtest/gtest.h>

#include "database/items/fields.h"
#include "database/support/model_test_support.h"

namespace pelorin {
namespace {

// Checks the record operations on plain vectors, without a dialog. Records builds the input from
// short tuples, the function under test changes it in place, and Layout turns the result into one
// string, so a single comparison covers sequence, section and order. The table tests build new
// records for each row, because the operations modify what they are given.
class FieldRecordsTest : public model_testing::ModelTest {};

// Records named by their letters, with (group, order).
TPwdFieldRecs Records(std::initializer_list<std::tuple<const char*, int, int>> specs) {
  TPwdFieldRecs fields;
  for (const auto& [name, group, order] : specs) {
    auto r = std::make_unique<TPwdFieldRec>();
    r->Name = name;
    // The section is stored in one byte, so 255 is the highest value it can hold.
    r->Group = static_cast<uint8_t>(group);
    r->Order = order;
    // All records share one id, so the tests tell them apart by name.
    r->Id = 1;
    fields.push_back(std::move(r));
  }
  return fields;
}

std::string Layout(const TPwdFieldRecs& fields) {
  std::string text;
  for (const auto& r : fields) {
    // Writes name, section, colon, order and a blank: "e" in section 0 with order -1 gives "e0:-1
    // ". Expected strings therefore end in a blank.
    text += r->Name + std::to_string(r->Group) + ":" + std::to_string(r->Order) + " ";
  }
  return text;
}

TEST_F(FieldRecordsTest, SortingIsBySectionUnsignedThenOrderSigned) {
  // The values separate the two comparisons. As a signed byte 255 would be -1 and put "a" first,
  // and as an unsigned number -5 would put "b" behind "d".
  TPwdFieldRecs fields =
      Records({{"a", 255, 0}, {"b", 1, -5}, {"c", 0, 3}, {"d", 1, 2}, {"e", 0, -1}});
  SortFieldsByGroup(fields);
  EXPECT_EQ(Layout(fields), "e0:-1 c0:3 b1:-5 d1:2 a255:0 ");
}

TEST_F(FieldRecordsTest, UpAndDownSwapOrdersAndCrossSectionBorders) {
  struct Row {
    int index;
    int step;
    int moved_to;
    const char* layout;
  };
  // In the first row b moves up past a: they exchange places and orders, so the orders still read
  // 1, 2 while the names are swapped.
  const Row rows[] = {
      {1, -1, 0, "b0:1 a0:2 c1:1 d1:5 "},
      // Up across the border: c joins section 0 with the order of b, which it passed.
      {2, -1, 1, "a0:1 c0:2 b0:1 d1:5 "},
      {1, 1, 2, "a0:1 c1:2 b1:1 d1:5 "},   // no sort: the orders are only exchanged
      {0, -1, 0, "a0:1 b0:2 c1:1 d1:5 "},  // the first cannot go up
      {3, 1, 3, "a0:1 b0:2 c1:1 d1:5 "},   // the last cannot go down
  };
  for (const Row& row : rows) {
    TPwdFieldRecs fields = Records({{"a", 0, 1}, {"b", 0, 2}, {"c", 1, 1}, {"d", 1, 5}});
    // The result is the field's new index. At either end it is the old index and the layout stays
    // as it was.
    EXPECT_EQ(MoveFieldRec(fields, row.index, row.step), row.moved_to);
    EXPECT_EQ(Layout(fields), row.layout) << row.index << " " << row.step;
  }
}

TEST_F(FieldRecordsTest, AFieldPutIntoAnotherSectionGoesAfterItsLastField) {
  TPwdFieldRecs fields = Records({{"a", 0, 1}, {"b", 1, 7}, {"c", 1, 9}, {"d", 2, 4}});
  SetFieldSection(fields, *fields[0], 1);
  EXPECT_EQ(fields[0]->Group, 1);
  // The highest order in section 1 is 9, so the field gets 10. Its place in the vector is
  // unchanged, as fields[0] is still "a".
  EXPECT_EQ(fields[0]->Order, 10);
  // The same section keeps the order; a section without fields keeps it too; none is 255.
  SetFieldSection(fields, *fields[3], 2);
  EXPECT_EQ(fields[3]->Order, 4);
  SetFieldSection(fields, *fields[3], 5);
  EXPECT_EQ(fields[3]->Group, 5);
  EXPECT_EQ(fields[3]->Order, 4);
  // No section is stored as 255, which the unsigned sort puts behind the real sections.
  SetFieldSection(fields, *fields[3], std::nullopt);
  EXPECT_EQ(fields[3]->Group, 255);
}

TEST_F(FieldRecordsTest, DeletingASectionRegroupsItsFields) {
  struct Row {
    const char* what;
    std::vector<std::string> sections;
    int index;
    // Empty when no section is left to select.
    std::optional<int> selected;
    std::vector<std::string> left;
    std::vector<int> groups;  // of a, b, c (sections 0, 1, 2 before)
  };
  const Row rows[] = {
      {"the last of three: its fields join the second",
       {"S0", "S1", "S2"},
       2,
       1,
       {"S0", "S1"},
       {0, 1, 1}},
      {"the middle: its fields join the one that took its place",
       {"S0", "S1", "S2"},
       1,
       1,
       {"S0", "S2"},
       {0, 1, 1}},
      {"the first", {"S0", "S1", "S2"}, 0, 0, {"S1", "S2"}, {0, 0, 1}},
      {"the only one: every field goes to 0", {"S0"}, 0, std::nullopt, {}, {0, 0, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TPwdFieldRecs fields = Records({{"a", 0, 1}, {"b", 1, 1}, {"c", 2, 1}});
    // With a single section the fields must all lie in section 0, as sections 1 and 2 do not exist
    // in that row.
    if (row.sections.size() == 1) fields = Records({{"a", 0, 1}, {"b", 0, 2}, {"c", 0, 3}});
    std::vector<std::string> sections = row.sections;
    // Sections behind the deleted one move down by one. Deleting S1 turns c from 2 into 1, while b
    // keeps 1 and so lands in S2, which now has that index.
    EXPECT_EQ(DeleteSection(fields, sections, row.index), row.selected);
    EXPECT_EQ(sections, row.left);
    std::vector<int> groups;
    // Collected by name, so the expected groups hold whatever sequence the records end up in.
    for (const char* name : {"a", "b", "c"}) {
      for (const auto& r : fields) {
        if (r->Name == name) groups.push_back(r->Group);
      }
    }
    EXPECT_EQ(groups, row.groups);
  }
}

TEST_F(FieldRecordsTest, MovingASectionTakesItsFieldsAlong) {
  TPwdFieldRecs fields = Records({{"a", 0, 1}, {"b", 1, 1}, {"c", 2, 1}, {"d", 1, 2}});
  std::vector<std::string> sections{"S0", "S1", "S2"};
  // S1 and S0 trade places: b and d go from 1 to 0, a goes from 0 to 1, and c keeps 2. The records
  // are also back in section order afterwards.
  EXPECT_EQ(MoveSection(fields, sections, 1, -1), 0);
  EXPECT_EQ(sections, (std::vector<std::string>{"S1", "S0", "S2"}));
  EXPECT_EQ(Layout(fields), "b0:1 d0:2 a1:1 c2:1 ");
  EXPECT_EQ(MoveSection(fields, sections, 2, 1), 2);  // the last cannot go down
}

TEST_F(FieldRecordsTest, TypeChangesAskExceptForTextAndIntegerToFloat) {
  EXPECT_FALSE(TypeChangeNeedsQuestion(0, kDataTypeDate));  // a new field
  // The arguments are the old type, then the new one. The direction matters: an integer fits into
  // a float, but the way back, checked below, can lose the fraction.
  EXPECT_FALSE(TypeChangeNeedsQuestion(kDataTypeInteger, kDataTypeFloat));
  EXPECT_FALSE(TypeChangeNeedsQuestion(kDataTypeDate, kDataTypeString));
  EXPECT_FALSE(TypeChangeNeedsQuestion(kDataTypeDate, kDataTypeDate));
  EXPECT_TRUE(TypeChangeNeedsQuestion(kDataTypeInteger, kDataTypeDate));
  EXPECT_TRUE(TypeChangeNeedsQuestion(kDataTypeFloat, kDataTypeInteger));
  EXPECT_TRUE(TypeChangeNeedsQuestion(kDataTypeString, kDataTypeCheckbox));
}

TEST_F(FieldRecordsTest, DefaultValuesMustFitTheTypeOrThePredefinedValues) {
  struct Row {
    uint8_t type;
    uint8_t kind;
    const char* value;
    const char* values;
    bool ok;
    const char* values_after;
  };
  // "blue" is accepted for "Blue", so letter case is ignored. The list loses its blank lines and
  // carriage returns even when the default is refused, but an empty default is accepted at once
  // and leaves the list untouched.
  const Row rows[] = {
      {kDataTypeString, kKindPredefined, "blue", "Red\n\n   \r\nBlue", true, "Red\nBlue"},
      {kDataTypeString, kKindPredefined, "Green", "Red\n\n   \nBlue", false, "Red\nBlue"},
      {kDataTypeString, kKindPredefined, "", "Red\n\n   \nBlue", true, "Red\n\n   \nBlue"},
      {kDataTypeDate, kKindRegular, "abc", "", false, ""},
      {kDataTypeDate, kKindRegular, "", "", true, ""},
      {kDataTypeInteger, kKindRegular, "12", "", true, ""},
      {kDataTypeInteger, kKindRegular, "1.5", "", false, ""},
      {kDataTypeString, kKindRegular, "anything", "", true, ""},
  };
  for (const Row& row : rows) {
    // A copy, because the check may rewrite the list of predefined values through this argument.
    std::string values = row.values;
    const auto error = CheckFieldDefault(row.type, row.kind, row.value, values);
    EXPECT_EQ(!error.has_value(), row.ok) << row.value;
    if (error) {
      EXPECT_EQ(*error, "Invalid field value.");
    }
    EXPECT_EQ(values, row.values_after) << row.value;
  }
}

}  // namespace
}  // namespace pelorin
