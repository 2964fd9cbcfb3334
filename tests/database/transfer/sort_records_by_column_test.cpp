// Sorting records by a column: every data type both ways, mixed lists of records from folders
// with different field lists, unmasked password values, and the folder's sort choice.
#include <vector>

#include "database/support/model_test_support.h"
#include "database/transfer/item_sort.h"
#include "database/users/pwd_users.h"

namespace pelorin {
namespace {

using namespace model_testing;

// Builds small databases, sorts lists of their records through the functions under test and
// compares the outcome as a string of titles. NewRecord fills and posts the records, TypedFolder
// bundles a ready set of them, and Titles turns a list back into text. The folder handed to a sort
// also keeps the chosen column and direction, so the tests check that state along with the order.
class SortRecordsTest : public ModelTest {};

struct TValue {
  int32_t id;
  std::string text;
};

// Fields are looked up by id and used without a null check, so each id must belong to the folder's
// field list.
TPwdPassword* NewRecord(TPwdFolder& folder, const std::vector<TValue>& values) {
  auto* record =
      static_cast<TPwdPassword*>(folder.GetItems()->AddNew(kItemTypeRecord, false, nullptr));
  TPwdFieldsList* fields = record->GetFields();
  for (const auto& [id, text] : values) {
    TPwdField* field = fields->FindById(id);
    // Only the text "1" ticks a checkbox; "0" or anything else leaves it unticked.
    if (field->DataType() == kDataTypeCheckbox) {
      field->SetAsBoolean(text == "1");
    } else {
      field->SetAsText(text);
    }
  }
  record->Post();
  return record;
}

// Takes the field at index 0 as the title, so a folder used here must add its title column first.
// The static cast also requires a list that holds nothing but records. An empty list gives an
// empty string.
std::string Titles(TPwdItemsList& list) {
  std::string out;
  for (TPwdItem* item : list.Items()) {
    auto& record = static_cast<TPwdPassword&>(*item);
    out += record.GetFields()->GetItem(0)->GetDisplayText();
    out += ' ';
  }
  if (!out.empty()) out.pop_back();
  return out;
}

// A folder whose own list has a column of every kind, and the records b, C, a in that order.
struct TypedFolder {
  // Declared before the list because the list's initializer uses it; members are destroyed in
  // reverse, so the list goes before the database.
  std::unique_ptr<TPwdBase> base = NewOpenBase();
  TPwdFolder* folder = nullptr;
  int32_t title, when, count, ratio, done, secret;
  TPwdItemsList list{base.get(), nullptr, true};

  TypedFolder() {
    folder = AddFolder(*base, "All");
    folder->CreateOwnFields(0);
    TPwdFieldsList* f = folder->OwnFields();
    title = f->AddNew("Title", kDataTypeString, -1, kKindRegular)->Id();
    when = f->AddNew("When", kDataTypeDate, -1, kKindRegular)->Id();
    count = f->AddNew("Count", kDataTypeInteger, -1, kKindRegular)->Id();
    ratio = f->AddNew("Ratio", kDataTypeFloat, -1, kKindRegular)->Id();
    done = f->AddNew("Done", kDataTypeCheckbox, -1, kKindRegular)->Id();
    secret = f->AddNew("Secret", kDataTypeString, -1, kKindPassword)->Id();
    // The values tell the comparisons apart: as text the dates would order b C a, by year they
    // order C a b. Titles differ in case, so a case-sensitive sort would put C before a.
    const std::vector<std::vector<TValue>> rows = {
        {{title, "b"},
         {when, "01/01/2021"},
         {count, "9"},
         {ratio, "10.25"},
         {done, "0"},
         {secret, "mm"}},
        {{title, "C"},
         {when, "02/01/2019"},
         {count, "-1"},
         {ratio, "-0.5"},
         {done, "1"},
         {secret, "aa"}},
        {{title, "a"},
         {when, "03/01/2020"},
         {count, "10"},
         {ratio, "2.5"},
         {done, "1"},
         {secret, "zz"}},
    };
    for (const auto& row : rows) list.Add(NewRecord(*folder, row));
  }
};

TEST_F(SortRecordsTest, EveryColumnTypeSortsBothWays) {
  TypedFolder t;
  struct Row {
    int32_t id;
    const char* ascending;
    const char* descending;
  };
  // Numbers compare as numbers (as texts -1, 10, 9 and -0.5, 10.25, 2.5 would order otherwise);
  // a checkbox by its text ("+" or empty; the two checked ones are equal, in either order).
  const Row rows[] = {
      {t.title, "a b C", "C b a"}, {t.when, "C a b", "b a C"}, {t.count, "C b a", "a b C"},
      {t.ratio, "C a b", "b a C"}, {t.done, "b ? ?", "? ? b"}, {t.secret, "C b a", "a b C"},
  };
  // Each '?' in the wanted string overwrites the same position in the copy of the result, then
  // whole strings are compared, so a different length still fails. "b C a" against "b ? ?" becomes
  // "b ? ?" and passes; "C b a" fails at its first letter.
  auto matches = [](std::string got, const std::string& want) {
    for (size_t i = 0; i < got.size() && i < want.size(); ++i) {
      if (want[i] == '?') got[i] = '?';
    }
    return got == want;
  };
  for (const Row& row : rows) {
    // The list is not reset between rows, so each sort starts from the order the last one left.
    SortRecordList(t.list, row.id, false, *t.folder);
    EXPECT_TRUE(matches(Titles(t.list), row.ascending)) << Titles(t.list) << " field " << row.id;
    EXPECT_EQ(t.folder->GetSortColumn(), row.id);
    SortRecordList(t.list, row.id, true, *t.folder);
    EXPECT_TRUE(matches(Titles(t.list), row.descending)) << Titles(t.list) << " field " << row.id;
    EXPECT_TRUE(t.folder->GetSortDescending());
  }
  // An unknown field sorts by the first visible column.
  SortRecordList(t.list, 12345, false, *t.folder);
  // The folder stores the column really used, not the id asked for.
  EXPECT_EQ(t.folder->GetSortColumn(), t.title);
  EXPECT_EQ(Titles(t.list), "a b C");
}

TEST_F(SortRecordsTest, PasswordsSortByRealValuesForASessionThatSeesThemMasked) {
  TypedFolder t;
  TPwdBaseUser* viewer = t.base->Users().AddNew();
  viewer->SetName("viewer");
  viewer->SetRights("IUV");  // no "M": passwords are masked
  // Logging on comes last, since a session that is no administrator may not change users.
  t.base->Login(viewer->Guid());
  auto* first = static_cast<TPwdPassword*>(t.list.GetItem(0));
  // Belongs to record b, and the pointer follows that record wherever the sort moves it.
  TPwdField* secret = first->GetFields()->FindById(t.secret);
  ASSERT_EQ(secret->GetDisplayText(), "******");

  SortRecordList(t.list, t.secret, false, *t.folder);
  // The real values aa, mm, zz belong to C, b and a.
  EXPECT_EQ(Titles(t.list), "C b a");
  EXPECT_EQ(secret->Bypass, 0);  // cleared again
  EXPECT_EQ(secret->GetDisplayText(), "******");
}

TEST_F(SortRecordsTest, MixedFieldListsCompareByDisplayTextWithMissingFieldsEmpty) {
  auto base = NewOpenBase();
  auto folderWith = [&](const std::string& name, uint8_t secondType) {
    TPwdFolder* folder = AddFolder(*base, name);
    folder->CreateOwnFields(0);
    folder->OwnFields()->AddNew("Title", kDataTypeString, -1, kKindRegular);
    if (secondType != 0) folder->OwnFields()->AddNew("Second", secondType, -1, kKindRegular);
    return folder;
  };
  TPwdFolder* amounts = folderWith("Amounts", kDataTypeInteger);
  TPwdFolder* bare = folderWith("Bare", 0);
  TPwdFolder* labels = folderWith("Labels", kDataTypeString);
  TPwdFolder* more = folderWith("More", kDataTypeInteger);
  auto add = [&](TPwdFolder* folder, const std::string& title, const std::string& second) {
    std::vector<TValue> values{{folder->GetFields()->GetItem(0)->Id(), title}};
    // Bare has no second column, so an empty text must skip the lookup at index 1.
    if (!second.empty()) values.push_back({folder->GetFields()->GetItem(1)->Id(), second});
    return NewRecord(*folder, values);
  };
  TPwdPassword* a1 = add(amounts, "A1", "10");
  TPwdPassword* a2 = add(amounts, "A2", "9");
  TPwdPassword* b1 = add(bare, "B1", "");
  TPwdPassword* c1 = add(labels, "C1", "apple");
  TPwdPassword* m1 = add(more, "M1", "100");
  const int32_t amount = amounts->GetFields()->GetItem(1)->Id();

  // Integers at the index in every list: numbers.
  TPwdItemsList sameType(base.get(), nullptr, true);
  for (TPwdPassword* r : {m1, a1, a2}) sameType.Add(r);
  SortRecordList(sameType, amount, false, *amounts);
  // 9 < 10 < 100; as texts the order would be A1 M1 A2.
  EXPECT_EQ(Titles(sameType), "A2 A1 M1");

  // A list without the field and one with a text there: every record by its display text.
  TPwdItemsList mixed(base.get(), nullptr, true);
  for (TPwdPassword* r : {c1, a1, m1, b1, a2}) mixed.Add(r);
  // One comparison must serve the whole list. Choosing it pair by pair could form a cycle: 9 < 10
  // as numbers, but "10" < "5" < "9" once a text field holds "5".
  SortRecordList(mixed, amount, false, *amounts);
  // The texts order as "", "10", "100", "9", "apple", which puts A2 after M1.
  EXPECT_EQ(Titles(mixed), "B1 A1 M1 A2 C1");
  SortRecordList(mixed, amount, true, *amounts);
  EXPECT_EQ(Titles(mixed), "C1 A2 M1 A1 B1");

  // CompareRecordsByColumn takes column and direction from the folder, and the last sort left it
  // descending; without this reset the signs below would turn round.
  amounts->SetSortDescending(false);
  // Only these two records count here and both hold integers, so they compare as numbers, unlike
  // in the mixed list.
  EXPECT_EQ(CompareRecordsByColumn(*amounts, *a2, *a1), -1);  // 9 < 10
  EXPECT_EQ(CompareRecordsByColumn(*amounts, *a1, *b1), 1);   // "10" > ""
  EXPECT_EQ(CompareRecordsByColumn(*amounts, *b1, *b1), 0);
  EXPECT_EQ(CompareRecordsByColumn(*amounts, *c1, *a2), 1);  // "apple" > "9"
}

TEST_F(SortRecordsTest, SortChoiceFollowsTheRightToModifyTheFolder) {
  TypedFolder t;
  t.base->SetOptions(t.base->Options() | kOptionRememberSortOrder);
  t.base->SetModified(false);

  // First use picks the stored column (none yet: the first visible column) without marking.
  EXPECT_EQ(t.folder->GetSortColumn(), t.title);
  // The getter has written its fallback into the stored choice, so reading the column is not free
  // of side effects.
  EXPECT_EQ(t.folder->SortColumn(), t.title);
  EXPECT_FALSE(t.base->Modified());
  EXPECT_FALSE(t.folder->GetSortDescending());

  t.folder->SetSortColumn(t.count);
  EXPECT_EQ(t.folder->SortColumn(), t.count);
  EXPECT_TRUE(t.base->Modified());

  // A session without "U" changes only its own choice.
  TPwdBaseUser* viewer = t.base->Users().AddNew();
  viewer->SetName("viewer");
  viewer->SetRights("V");
  t.base->Login(viewer->Guid());
  // Cleared after the user is set up, so that only the sort calls below could set the flag again.
  t.base->SetModified(false);
  t.folder->SetSortColumn(t.ratio);
  t.folder->SetSortDescending(true);
  EXPECT_EQ(t.folder->GetSortColumn(), t.ratio);
  EXPECT_TRUE(t.folder->GetSortDescending());
  EXPECT_EQ(t.folder->SessionSortColumn(), t.ratio);
  EXPECT_EQ(t.folder->SortColumn(), t.count);
  EXPECT_FALSE(t.folder->SortDescending());
  EXPECT_FALSE(t.base->Modified());

  // SortRecords over the collected records; 255 keeps the direction.
  t.base->CollectRecords({});
  // Works on the list that CollectRecords filled, so that call must come first. The direction is
  // still the session's descending one: 10, 9, -1 gives a b C.
  t.folder->SortRecords(t.count, 255);
  EXPECT_TRUE(t.folder->GetSortDescending());
  EXPECT_EQ(Titles(t.base->Records()), "a b C");
  // 0 asks for ascending, so -1, 9, 10 gives C b a.
  t.folder->SortRecords(t.count, 0);
  EXPECT_EQ(Titles(t.base->Records()), "C b a");
}

TEST_F(SortRecordsTest, WithoutRememberedSortOrderTheStoredChoiceChangesNothing) {
  TypedFolder t;
  t.base->SetModified(false);
  // The stored column changes as before, but without kOptionRememberSortOrder the database is not
  // marked as modified.
  t.folder->SetSortColumn(t.when);
  t.folder->SetSortDescending(true);
  EXPECT_EQ(t.folder->SortColumn(), t.when);
  EXPECT_FALSE(t.base->Modified());
}

}  // namespace
}  // namespace pelorin
