// Column sets against a folder's field definitions: choosing the best stored set for a folder
// structure, aligning a set with the fields, and writing a set back into them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "database/file/pwd_base.h"
#include "database/items/fields.h"
#include "database/items/pwd_folder.h"
#include "database/items/pwd_items_list.h"
#include "gui/columns/column_model.h"

namespace pelorin {
namespace {

std::vector<std::string> Names(const TzqColumnsList& list) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < list.Count(); ++i) out.push_back(list.GetItem(i)->Name);
  return out;
}

TzqColumnsList* AddList(TzqColListCollection& sets, const std::vector<std::string>& names) {
  TzqColumnsList* list = sets.Add();
  for (const std::string& name : names) list->Add(name);
  return list;
}

// The field names in record-list column order.
std::vector<std::string> ColumnOrder(const TPwdFieldsList& fields) {
  std::vector<std::string> out;
  for (int32_t p = 0; p < fields.Count(); ++p) out.push_back(fields.GetColumnItem(p)->Name());
  return out;
}

class ColumnFieldsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = std::make_unique<TPwdBase>();
    base_->SetPassword("columns");
  }

  TPwdFolder* AddFolder(const std::string& name) {
    auto* folder =
        static_cast<TPwdFolder*>(base_->GetItems()->AddNew(kItemTypeFolder, false, nullptr));
    folder->SetName(name);
    folder->Post();
    return folder;
  }

  // A folder with its own fields of these names (ids 100, 101, ...), in this column order.
  TPwdFolder* FolderWithFields(const std::vector<std::string>& names) {
    TPwdFolder* folder = AddFolder("F" + std::to_string(++folders_));
    folder->CreateOwnFields(0);
    int32_t id = 100;
    for (const std::string& name : names) {
      TPwdField* field = folder->OwnFields()->AddNew(name, kDataTypeString, id++, kKindRegular);
      field->SetWidth(10 * id);
      field->SetWidthChars(id - 90);
    }
    return folder;
  }

  std::unique_ptr<TPwdBase> base_;
  int folders_ = 0;
};

TEST_F(ColumnFieldsTest, BestListIsTheFirstOfTheHighestScore) {
  // The database's ten default fields.
  const std::vector<std::string> all = ColumnOrder(*base_->GetFields());
  ASSERT_EQ(all.size(), 10u);
  auto first = [&](size_t n) { return std::vector<std::string>(all.begin(), all.begin() + n); };

  TzqColListCollection sets;
  AddList(sets, first(8));                                              // 800
  TzqColumnsList* second = AddList(sets, first(9));                     // 900
  AddList(sets, std::vector<std::string>(all.begin() + 1, all.end()));  // 900 as well
  EXPECT_EQ(sets.FindBestColumnList(*base_), second);
  EXPECT_FALSE(second->Exact);

  // Names only, compared without regard to case; extra names lower nothing but the bonus.
  std::vector<std::string> upper = all;
  std::transform(upper.begin(), upper.end(), upper.begin(), [](std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), ::toupper);
    return s;
  });
  TzqColumnsList* exact = AddList(sets, upper);
  EXPECT_EQ(sets.FindBestColumnList(*base_), exact);
  EXPECT_TRUE(exact->Exact);
  upper.push_back("Not a field");
  TzqColListCollection more;
  TzqColumnsList* wider = AddList(more, upper);
  wider->Exact = true;
  EXPECT_EQ(more.FindBestColumnList(*base_), wider);  // 1000: every field, but not only them
  EXPECT_FALSE(wider->Exact);

  // A folder without its own fields is matched by the fields it inherits.
  EXPECT_EQ(sets.FindBestColumnList(*AddFolder("Inherits")), exact);
}

TEST_F(ColumnFieldsTest, BelowThreeQuartersThereIsNoBestList) {
  struct Case {
    int32_t fields;
    int32_t named;
    bool found;
  };
  // 3 of 4 is exactly 750; 188 of 251 scores 749, 189 of 251 scores 752.
  for (const Case& c : {Case{4, 3, true}, Case{4, 2, false}, Case{251, 188, false},
                        Case{251, 189, true}, Case{1, 1, true}, Case{10, 0, false}}) {
    SCOPED_TRACE(std::to_string(c.named) + " of " + std::to_string(c.fields));
    std::vector<std::string> names;
    for (int32_t i = 0; i < c.fields; ++i) names.push_back("Field " + std::to_string(i));
    TPwdFolder* folder = FolderWithFields(names);
    TzqColListCollection sets;
    TzqColumnsList* list =
        AddList(sets, std::vector<std::string>(names.begin(), names.begin() + c.named));
    list->Exact = true;
    EXPECT_EQ(sets.FindBestColumnList(*folder), c.found ? list : nullptr);
    // Exact is left alone when no list is chosen.
    EXPECT_EQ(list->Exact, !c.found || c.named == c.fields);
  }
}

TEST_F(ColumnFieldsTest, FolderWithoutFieldsHasNoBestList) {
  TPwdFolder* folder = FolderWithFields({});
  TzqColListCollection sets;
  AddList(sets, {});
  AddList(sets, {"Title"});
  EXPECT_EQ(sets.FindBestColumnList(*folder), nullptr);
  EXPECT_EQ(TzqColListCollection().FindBestColumnList(*base_), nullptr);
}

TEST_F(ColumnFieldsTest, SyncWithoutMergingFollowsTheColumnOrder) {
  TPwdFolder* folder = FolderWithFields({"A", "B", "C", "D"});
  TPwdFieldsList& fields = *folder->OwnFields();
  fields.FindByName("D")->SetColumnIndex(0);  // D A B C
  fields.FindByName("B")->SetVisible(false);
  TzqColumnsList list;
  list.Add("stale");
  list.SyncWithFields(*folder, false);
  ASSERT_EQ(Names(list), (std::vector<std::string>{"D", "A", "B", "C"}));
  for (int32_t i = 0; i < list.Count(); ++i) {
    const TzqColumn& column = *list.GetItem(i);
    const TPwdField& field = *fields.FindByName(column.Name);
    EXPECT_EQ(column.Caption, field.Name());
    EXPECT_EQ(column.Id, field.Id());
    EXPECT_EQ(column.Width, field.Width());
    EXPECT_EQ(column.WidthChars, field.WidthChars());
    EXPECT_EQ(column.Visible, field.Visible()) << column.Name;
  }
}

TEST_F(ColumnFieldsTest, SyncWithMergingKeepsTheSetAndInsertsAfterTheFieldBefore) {
  TPwdFolder* folder = FolderWithFields({"A", "B", "C", "D"});
  const TPwdFieldsList& fields = *folder->OwnFields();
  struct Case {
    std::vector<std::string> stored;
    std::vector<std::string> merged;
  };
  const std::vector<Case> cases = {
      // X names no field and goes; B goes after A, D after C.
      {{"c", "X", "A"}, {"c", "D", "A", "B"}},
      // The first field goes first.
      {{"B", "D", "C"}, {"A", "B", "D", "C"}},
      {{}, {"A", "B", "C", "D"}},
      {{"X", "Y"}, {"A", "B", "C", "D"}},
  };
  for (const Case& c : cases) {
    TzqColumnsList list;
    for (const std::string& name : c.stored) {
      TzqColumn* column = list.Add(name);
      column->Caption = "Mine";
      column->Id = 77;
      column->Width = 55;
      column->Visible = false;
    }
    list.SyncWithFields(*folder, true);
    ASSERT_EQ(Names(list), c.merged);
    for (int32_t i = 0; i < list.Count(); ++i) {
      const TzqColumn& column = *list.GetItem(i);
      const TPwdField& field = *fields.FindByName(column.Name);
      // Every column takes its field's id; kept columns keep everything else.
      EXPECT_EQ(column.Id, field.Id());
      const bool kept = std::find(c.stored.begin(), c.stored.end(), column.Name) != c.stored.end();
      EXPECT_EQ(column.Caption, kept ? "Mine" : field.Name());
      EXPECT_EQ(column.Width, kept ? 55 : field.Width());
      EXPECT_EQ(column.Visible, !kept);
    }
  }
}

TEST_F(ColumnFieldsTest, ApplyWritesTheSetIntoTheFields) {
  TPwdFolder* folder = FolderWithFields({"A", "B", "C", "D"});
  TPwdFieldsList& fields = *folder->OwnFields();
  TzqColumnsList list;
  list.SyncWithFields(*folder, false);
  list.Move(3, 0);  // D A B C
  list.Add("No field")->Id = 999;
  list.Move(4, 1);  // D, No field, A, B, C
  TzqColumn* b = list.FindByName("B");
  b->Name = "Bee";
  b->Width = 333;
  b->WidthChars = 33;
  b->Visible = false;
  list.ApplyToFields(*folder);
  EXPECT_EQ(ColumnOrder(fields), (std::vector<std::string>{"D", "A", "Bee", "C"}));
  const TPwdField& bee = *fields.FindById(101);
  EXPECT_EQ(bee.Name(), "Bee");
  EXPECT_EQ(bee.Width(), 333);
  EXPECT_EQ(bee.WidthChars(), 33);
  EXPECT_FALSE(bee.Visible());
  EXPECT_TRUE(fields.FindById(100)->Visible());
}

TEST_F(ColumnFieldsTest, ApplyTakesTheFirstOfTwoColumnsForOneField) {
  // Hand-edited settings may name a field twice; it keeps the first column's place and
  // values, and every field still ends on a position of its own.
  TPwdFolder* folder = FolderWithFields({"A", "B", "C"});
  TPwdFieldsList& fields = *folder->OwnFields();
  TzqColumnsList list;
  list.SyncWithFields(*folder, false);  // A B C
  TzqColumn* again = list.Add("A twice");
  again->Id = 100;
  again->Width = 1;
  list.Move(3, 1);  // A, A twice, B, C
  list.Move(0, 2);  // A twice, B, A, C
  list.ApplyToFields(*folder);
  std::vector<int32_t> positions;
  for (int32_t i = 0; i < fields.Count(); ++i)
    positions.push_back(fields.GetItem(i)->ColumnIndex());
  std::sort(positions.begin(), positions.end());
  EXPECT_EQ(positions, (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(ColumnOrder(fields), (std::vector<std::string>{"A twice", "B", "C"}));
  EXPECT_EQ(fields.FindById(100)->Width(), 1);
}

TEST_F(ColumnFieldsTest, StoredSetMatchesItsFolderAfterARoundTrip) {
  // What the main window does with a folder: the set made from the fields, its widths changed,
  // matched again and written back.
  TPwdFolder* folder = FolderWithFields({"Host", "Login", "Secret"});
  TzqColListCollection sets;
  TzqColumnsList* made = sets.Add();
  made->SyncWithFields(*folder, false);
  made->GetItem(2)->Width = 42;
  TzqColListCollection copy;
  copy.Assign(sets, false);
  TzqColumnsList* best = copy.FindBestColumnList(*folder);
  ASSERT_NE(best, nullptr);
  EXPECT_TRUE(best->Exact);
  best->SyncWithFields(*folder, true);
  best->ApplyToFields(*folder);
  EXPECT_EQ(folder->OwnFields()->FindByName("Secret")->Width(), 42);
}

}  // namespace
}  // namespace pelorin
