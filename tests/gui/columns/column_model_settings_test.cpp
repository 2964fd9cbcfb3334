// Column sets and collections in the settings store: the current and the older layout, in the
// ini file and in the registry, and hand-edited or damaged sections.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "gui/columns/column_line.h"
#include "gui/columns/column_model.h"
#include "gui/support/gui_test_support.h"
#include "platform/settings/settings_store.h"

namespace pelorin {
namespace {

// Section shared by the tests of a single set. Cases that run in a loop reuse it, so LoadStored
// erases it before each one; the collection tests use section names of their own.
const char kSection[] = "ChangesLogList";

struct ColumnValues {
  std::string name;
  std::string caption;
  int32_t id;
  int32_t width;
  int32_t chars;
  bool visible;
  // EXPECT_EQ compares whole vectors of these values and needs this operator. Being defaulted, it
  // takes in a field added later by itself, whereas Values, Fill and the printer must be extended
  // by hand.
  friend bool operator==(const ColumnValues&, const ColumnValues&) = default;
};

// Lets a failed comparison print the column in readable form instead of as raw bytes.
std::ostream& operator<<(std::ostream& out, const ColumnValues& c) {
  return out << "{" << c.name << ", " << c.caption << ", " << c.id << ", " << c.width << ", "
             << c.chars << ", " << c.visible << "}";
}

// Takes a snapshot of the stored values in list order. State, and the list's own Flags, IsNew and
// Modified, are not part of it, so tests that care about those check them separately.
std::vector<ColumnValues> Values(const TzqColumnsList& list) {
  std::vector<ColumnValues> out;
  for (int32_t i = 0; i < list.Count(); ++i) {
    const TzqColumn& c = *list.GetItem(i);
    out.push_back({c.Name, c.Caption, c.Id, c.Width, c.WidthChars, c.Visible});
  }
  return out;
}

// Used where only the order matters. In a set made by FillFixed the ids equal the starting
// positions, so {3, 1, 0, 2} reads directly as a permutation of the original order.
std::vector<int32_t> Ids(const TzqColumnsList& list) {
  std::vector<int32_t> out;
  for (int32_t i = 0; i < list.Count(); ++i) out.push_back(list.GetItem(i)->Id);
  return out;
}

// Appends to whatever the list already holds; a comparison of Values(list) with the same input
// therefore holds only if the list started empty.
void Fill(TzqColumnsList& list, const std::vector<ColumnValues>& values) {
  for (const ColumnValues& v : values) {
    TzqColumn* c = list.Add(v.name);
    c->Caption = v.caption;
    c->Id = v.id;
    c->Width = v.width;
    c->WidthChars = v.chars;
    c->Visible = v.visible;
  }
}

// A fixed set of the owner's own columns, ids 0 to 3, as the change-log window makes it.
void FillFixed(TzqColumnsList& list) {
  // Replaces the flags as a whole. A test that wants other flags has to set them after this call.
  list.Flags = kColumnsCaptionsStored | kColumnsFixedSet;
  Fill(list, {{"Date", "Date", 0, 80, 0, true},
              {"Action", "Action", 1, 60, 0, true},
              {"User", "User", 2, 90, 0, true},
              {"Item", "Item", 3, 150, 0, false}});
}

// Keys and values of a section, as written.
using Entries = std::vector<std::pair<std::string, std::string>>;

enum class StoreKind { kIni, kRegistry };

// Every case runs against the portable ini file and against the registry store.
class ColumnSettingsTest : public testing::GuiTest,
                           public ::testing::WithParamInterface<StoreKind> {
 protected:
  void SetUp() override {
    // The base fixture is set up first because the ini path is built from root_, which is
    // inherited. TearDown goes the opposite way and releases the store before the base fixture
    // goes.
    testing::GuiTest::SetUp();
    if (GetParam() == StoreKind::kIni) {
      store_ = std::make_unique<TAppIniFile>(root_ + "/program/pelorin.ini");
    } else {
      store_ = std::make_unique<RegistrySettingsStore>();
    }
  }
  void TearDown() override {
    store_.reset();
    testing::GuiTest::TearDown();
  }

  std::string Raw(const std::string& section, const std::string& key) {
    // Tells an absent key from one stored with an empty value, which ReadString with an empty
    // default could not.
    return store_->ValueExists(section, key) ? store_->ReadString(section, key, "") : "<missing>";
  }
  void Put(const std::string& section, const Entries& values) {
    // Everything is written as text, so a number key can be given something that is no number,
    // such as "many" for ColCount. Keys already in the section stay unless they are overwritten.
    for (const auto& [key, value] : values) store_->WriteString(section, key, value);
  }

  // The set loaded from the section after it was erased and given `stored`: into the change-log
  // window's fixed set when `fixed`, else into an empty list.
  std::unique_ptr<TzqColumnsList> LoadStored(const Entries& stored, bool fixed) {
    // Without this, keys left by the previous case, such as a Col5, would be read as part of the
    // next one.
    store_->EraseSection(kSection);
    Put(kSection, stored);
    auto list = std::make_unique<TzqColumnsList>();
    list->Ini = store_.get();
    // The columns have to exist before loading, because a fixed set only updates and moves columns
    // it already has; an empty list makes its columns from the stored entries.
    if (fixed) FillFixed(*list);
    // Even a damaged section counts as a stored set as long as it has a count: loading succeeds
    // with a ColCount of -3 and just yields no columns.
    EXPECT_TRUE(list->LoadFromIni(kSection));
    return list;
  }

  // Lists and collections refer to this store by plain pointer, so it must outlive them. In the
  // tests they are locals that are gone before TearDown resets it.
  std::unique_ptr<SettingsStore> store_;
};

// A hand-edited or damaged section and what loading it gives.
template <typename Expected>
struct DamagedCase {
  const char* what;
  Entries stored;
  // Either the ids in their new order, for a fixed set, or the full column values, for a list
  // filled from the store.
  Expected expected;
};

INSTANTIATE_TEST_SUITE_P(Stores, ColumnSettingsTest,
                         ::testing::Values(StoreKind::kIni, StoreKind::kRegistry),
                         [](const auto& param_info) {
                           // Becomes the suffix of each test's name, so a failure shows which
                           // store it came from.
                           return param_info.param == StoreKind::kIni ? "Ini" : "Registry";
                         });

TEST_P(ColumnSettingsTest, SetRoundTripsWithAndWithoutStoredCaptions) {
  const std::vector<ColumnValues> three = {{"Title", "My title", 0, 120, 15, true},
                                           {"User name", "Login", 1, 0, 12, false},
                                           {"URL", "Address", 3, 200, 25, true}};
  TzqColumnsList list;
  list.Ini = store_.get();
  Fill(list, three);
  // Flags was not touched, so this also shows that a new list stores captions by default.
  list.SaveToIni(kSection);
  EXPECT_EQ(store_->ReadInteger(kSection, "ColCount", -1), 3);
  EXPECT_EQ(Raw(kSection, "Col0"), "Title|My title|0|120|15|1");
  EXPECT_EQ(Raw(kSection, "Col1"), "User name|Login|1|0|12|0");
  EXPECT_EQ(Raw(kSection, "Col2"), "URL|Address|3|200|25|1");

  TzqColumnsList loaded;
  loaded.Ini = store_.get();
  // Must be gone after loading: a set that is not fixed is replaced by the stored one, not added
  // to.
  loaded.Add("stale");
  EXPECT_TRUE(loaded.IsNew);
  ASSERT_TRUE(loaded.LoadFromIni(kSection));
  EXPECT_FALSE(loaded.IsNew);
  EXPECT_EQ(Values(loaded), three);

  // Without editable captions the caption is not written and reads back as the name.
  list.Flags = 0;
  list.SaveToIni(kSection);
  EXPECT_EQ(Raw(kSection, "Col1"), "User name||1|0|12|0");
  loaded.Flags = 0;
  ASSERT_TRUE(loaded.LoadFromIni(kSection));
  EXPECT_EQ(Values(loaded), (std::vector<ColumnValues>{{"Title", "Title", 0, 120, 15, true},
                                                       {"User name", "User name", 1, 0, 12, false},
                                                       {"URL", "URL", 3, 200, 25, true}}));
  // A stored caption is taken only by a set whose captions are editable.
  list.Flags = kColumnsCaptionsStored;
  // The line now holds "My title" again, but loaded still has Flags 0, so it ignores that and uses
  // the name. The reader's flags decide, not the writer's.
  list.SaveToIni(kSection);
  ASSERT_TRUE(loaded.LoadFromIni(kSection));
  EXPECT_EQ(loaded.GetItem(0)->Caption, "Title");
}

TEST_P(ColumnSettingsTest, SavingFewerColumnsDeletesTheOldEntries) {
  Put(kSection, {{"ColCount", "5"},
                 {"Col0", "a||0|0|0|1"},
                 {"Col1", "b||0|0|0|1"},
                 {"Col2", "c||0|0|0|1"},
                 {"Col3", "d||0|0|0|1"},
                 {"Col4", "e||0|0|0|1"},
                 {"Col7", "beyond the old count"},
                 {"Other", "kept"}});
  TzqColumnsList list;
  list.Ini = store_.get();
  Fill(list, {{"x", "x", 1, 10, 1, true}, {"y", "y", 2, 20, 2, false}});
  // The old count of 5 bounds the clean-up: Col0 and Col1 are rewritten, Col2 to Col4 are deleted,
  // and Col7 lies beyond the count and stays.
  list.SaveToIni(kSection);
  EXPECT_EQ(Raw(kSection, "ColCount"), "2");
  EXPECT_EQ(Raw(kSection, "Col1"), "y|y|2|20|2|0");
  for (const char* key : {"Col2", "Col3", "Col4"}) EXPECT_EQ(Raw(kSection, key), "<missing>");
  EXPECT_EQ(Raw(kSection, "Col7"), "beyond the old count");
  EXPECT_EQ(Raw(kSection, "Other"), "kept");

  // A damaged old count costs no more than the keys that are there.
  store_->WriteString(kSection, "ColCount", "2147483647");
  // With the count raised, Col7 and Col9 now both lie below it. Saving a single column therefore
  // removes them together with Col1, and the work must depend on the keys present, not on two
  // billion possible numbers.
  store_->WriteString(kSection, "Col9", "z");
  list.Delete(1);
  list.SaveToIni(kSection);
  EXPECT_EQ(Raw(kSection, "ColCount"), "1");
  for (const char* key : {"Col1", "Col7", "Col9"}) EXPECT_EQ(Raw(kSection, key), "<missing>");
  EXPECT_EQ(Raw(kSection, "Other"), "kept");
}

TEST_P(ColumnSettingsTest, OlderLayoutIsReadAndReplacedOnSave) {
  // The older layout packs a column into one integer: the id in the low 8 bits, the width from bit
  // 8 and the visible flag in bit 28. Here that is 5 + 120 * 256 + 268435456 = 268466181.
  const int32_t visible = 5 | (120 << 8) | (1 << 28);
  const int32_t hidden = 7 | (64 << 8);
  // The older layout is told by Count and the ColTitle keys, where the current one has ColCount.
  // Both use Col0, Col1 and so on, with an integer in the older and a text line in the current
  // layout.
  store_->WriteInteger(kSection, "Count", 2);
  store_->WriteString(kSection, "ColTitle0", "Title");
  store_->WriteInteger(kSection, "Col0", visible);
  store_->WriteString(kSection, "ColTitle1", "Notes");
  store_->WriteInteger(kSection, "Col1", hidden);

  TzqColumnsList list;
  list.Ini = store_.get();
  ASSERT_TRUE(list.LoadFromIni(kSection));
  // The caption and the width in characters are not in this layout.
  EXPECT_EQ(Values(list), (std::vector<ColumnValues>{{"Title", "", 5, 120, 0, true},
                                                     {"Notes", "", 7, 64, 0, false}}));

  // The set is written in the current layout only: the older section is erased first.
  list.GetItem(0)->Caption = "Title";
  list.SaveToIni(kSection);
  for (const char* key : {"Count", "ColTitle0", "ColTitle1"}) {
    EXPECT_EQ(Raw(kSection, key), "<missing>") << key;
  }
  EXPECT_EQ(Raw(kSection, "ColCount"), "2");
  EXPECT_EQ(Raw(kSection, "Col0"), "Title|Title|5|120|0|1");
  EXPECT_EQ(Raw(kSection, "Col1"), "Notes||7|64|0|0");
  TzqColumnsList again;
  again.Ini = store_.get();
  // The second column was saved with an empty caption, so it comes back with its name "Notes" as
  // caption; directly from the older layout the caption was empty.
  ASSERT_TRUE(again.LoadFromIni(kSection));
  EXPECT_EQ(Values(again), (std::vector<ColumnValues>{{"Title", "Title", 5, 120, 0, true},
                                                      {"Notes", "Notes", 7, 64, 0, false}}));
}

TEST_P(ColumnSettingsTest, OlderLayoutInAFixedSetUpdatesWithoutMoving) {
  store_->WriteInteger(kSection, "Count", 3);
  store_->WriteString(kSection, "ColTitle0", "Who");
  // Entries find their column by id, not by position. This one comes first but names id 2, so it
  // updates the third column and hides it, since bit 28 is not set.
  store_->WriteInteger(kSection, "Col0", 2 | (33 << 8));
  store_->WriteString(kSection, "ColTitle1", "Gone");
  // No column of the set has id 9, so this entry changes nothing and adds nothing.
  store_->WriteInteger(kSection, "Col1", 9 | (1 << 28));
  store_->WriteString(kSection, "ColTitle2", "When");
  store_->WriteInteger(kSection, "Col2", 0 | (44 << 8) | (1 << 28));
  TzqColumnsList list;
  list.Ini = store_.get();
  FillFixed(list);
  // The stored order 2, 9, 0 has no effect, unlike in the current layout, where entries also move
  // their columns. The stored title replaces the name while the caption stays, and Item, which has
  // no entry, keeps all its values.
  ASSERT_TRUE(list.LoadFromIni(kSection));
  EXPECT_EQ(Values(list), (std::vector<ColumnValues>{{"When", "Date", 0, 44, 0, true},
                                                     {"Action", "Action", 1, 60, 0, true},
                                                     {"Who", "User", 2, 33, 0, false},
                                                     {"Item", "Item", 3, 150, 0, false}}));
  // Without stored captions the names stay.
  TzqColumnsList plain;
  plain.Ini = store_.get();
  FillFixed(plain);
  // Set after FillFixed, which would otherwise turn stored captions on again.
  plain.Flags = kColumnsFixedSet;
  ASSERT_TRUE(plain.LoadFromIni(kSection));
  EXPECT_EQ(plain.GetItem(2)->Name, "User");
}

TEST_P(ColumnSettingsTest, FixedSetIsReorderedByStoredIds) {
  // Entries with ids 3, 9 and 0: 9 is not in the set and is skipped, but still takes its place.
  Put(kSection, {{"ColCount", "3"},
                 {"Col0", "Item|Object|3|170|20|1"},
                 {"Col1", "Unknown|x|9|10|1|1"},
                 {"Col2", "Date||0|85|10|0"}});
  TzqColumnsList list;
  list.Ini = store_.get();
  FillFixed(list);
  // Each entry moves its column to the entry's own number. From ids 0 1 2 3, Col0 puts id 3 first,
  // giving 3 0 1 2; Col1 matches nothing; Col2 puts id 0 at position 2, giving 3 1 0 2. Columns
  // without an entry keep their values and only shift.
  ASSERT_TRUE(list.LoadFromIni(kSection));
  EXPECT_EQ(Values(list), (std::vector<ColumnValues>{{"Item", "Object", 3, 170, 20, true},
                                                     {"Action", "Action", 1, 60, 0, true},
                                                     {"Date", "Date", 0, 85, 10, false},
                                                     {"User", "User", 2, 90, 0, true}}));
  // A section without a set leaves a fixed set as it is.
  EXPECT_FALSE(list.LoadFromIni("Nothing here"));
  // Still the order from the load before, as the failed one must not touch a fixed set.
  EXPECT_EQ(Ids(list), (std::vector<int32_t>{3, 1, 0, 2}));
}

TEST_P(ColumnSettingsTest, DamagedFixedSetKeepsEveryColumnOnce) {
  // The ids of the set's columns in their new order.
  const std::vector<DamagedCase<std::vector<int32_t>>> cases = {
      {"a count above the set's size moves the column last",
       {{"ColCount", "6"}, {"Col0", "||2|1|1|1"}, {"Col5", "||0|1|1|1"}},
       {2, 1, 3, 0}},
      {"a repeated id moves the same column again",
       {{"ColCount", "6"},
        {"Col0", "||3|1|1|1"},
        {"Col1", "||3|1|1|1"},
        {"Col2", "||3|1|1|1"},
        {"Col3", "||3|1|1|1"},
        {"Col4", "||3|1|1|1"},
        {"Col5", "||3|1|1|1"}},
       {0, 1, 2, 3}},
      {"an empty entry holds no column (as a line it would name id 0)",
       {{"ColCount", "2"}, {"Col0", ""}, {"Col1", "||3|1|1|1"}},
       {0, 3, 1, 2}},
      {"a huge count", {{"ColCount", "2147483647"}, {"Col1", "||2|1|1|1"}}, {0, 2, 1, 3}},
      {"junk everywhere",
       {{"ColCount", "3"}, {"Col0", "|||||"}, {"Col1", "garbage"}, {"Col2", "x|y|-1|z|"}},
       {1, 0, 2, 3}},  // a line without an id reads id 0
  };
  // In the first case id 2 goes to the front, giving 2 0 1 3, then Col5 asks for position 5 of 4
  // and id 0 ends last: 2 1 3 0. In the junk case "|||||" reads as id 0 at position 0, "garbage"
  // as id 0 at position 1, giving 1 0 2 3, and id -1 matches no column.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Ids(*LoadStored(c.stored, true)), c.expected);
  }
}

TEST_P(ColumnSettingsTest, DamagedSetLoadsWhatIsSound) {
  const std::vector<DamagedCase<std::vector<ColumnValues>>> cases = {
      {"a count above the stored entries: nothing is made for what is not there",
       {{"ColCount", "2147483647"}, {"Col0", "A|a|1|10|2|1"}, {"Col1", "B|b|2|20|3|0"}},
       {{"A", "a", 1, 10, 2, true}, {"B", "b", 2, 20, 3, false}}},
      {"a missing entry between stored ones is an empty hidden column",
       {{"ColCount", "5"}, {"Col0", "A|a|1|10|2|1"}, {"Col2", "C|c|3|30|4|1"}},
       {{"A", "a", 1, 10, 2, true}, {"", "", 0, 0, 0, false}, {"C", "c", 3, 30, 4, true}}},
      {"a negative count", {{"ColCount", "-3"}, {"Col0", "A|a|1|10|2|1"}}, {}},
      {"a count that is no number", {{"ColCount", "many"}, {"Col0", "A|a|1|10|2|1"}}, {}},
      {"junk numbers and short lines",
       {{"ColCount", "4"},
        {"Col0", "A|a|12abc|-7x|+15|1"},
        {"Col1", "B"},
        {"Col2", "C||99999999999|-99999999999|"},
        {"Col3", "D|d|1|2|3|1|and more|fields"}},
       {{"A", "a", 12, -7, 15, true},
        {"B", "B", 0, 0, 0, false},
        {"C", "C", 2147483647, -2147483647 - 1, 0, false},
        {"D", "d", 1, 2, 3, true}}},
      {"the same id twice is kept as stored",
       {{"ColCount", "2"}, {"Col0", "A||4|1|1|1"}, {"Col1", "B||4|1|1|1"}},
       {{"A", "A", 4, 1, 1, true}, {"B", "B", 4, 1, 1, true}}},
      {"an older-layout count above its entries",
       {{"Count", "999999"}, {"ColTitle0", "Old"}, {"Col0", "-1"}},
       {{"Old", "", 255, 4095, 0, true}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Loaded into an empty list, so columns come from the entries alone. A gap is filled only when
    // a stored entry follows it, which keeps later columns at their numbers, and a repeated id
    // gives two columns, where a fixed set would move one column twice.
    EXPECT_EQ(Values(*LoadStored(c.stored, false)), c.expected);
  }
}

TEST_P(ColumnSettingsTest, SectionWithoutASetClearsTheList) {
  TzqColumnsList list;
  list.Ini = store_.get();
  list.Add("old");
  // Failure still empties a list that is not fixed and clears IsNew, so neither of them tells that
  // something was loaded. The return value does.
  EXPECT_FALSE(list.LoadFromIni("Empty"));
  EXPECT_EQ(list.Count(), 0);
  EXPECT_FALSE(list.IsNew);
}

TEST_P(ColumnSettingsTest, CollectionRoundTripsInFolderSections) {
  TzqColListCollection sets;
  sets.Ini = store_.get();
  // Lists made by Add are numbered from 1 in the store: list 0 goes to Folder1. Columns inside a
  // section count from 0.
  Fill(*sets.Add(), {{"Title", "Name", 0, 100, 12, true}, {"URL", "Web", 3, 0, 20, false}});
  Fill(*sets.Add(), {{"Account", "Account", 2, 80, 10, true}});
  sets.SaveToIni("ExportOptions");
  EXPECT_EQ(Raw("ExportOptions", "FolderCount"), "2");
  EXPECT_EQ(Raw("ExportOptions\\Folder1", "Col1"), "URL|Web|3|0|20|0");
  EXPECT_EQ(Raw("ExportOptions\\Folder2", "ColCount"), "1");

  TzqColListCollection loaded;
  loaded.Ini = store_.get();
  loaded.Add()->Add("stale");
  // The stored sets replace the stale one, and each new list gets the collection's store, so it
  // can be saved or loaded by itself afterwards.
  loaded.LoadFromIni("ExportOptions");
  ASSERT_EQ(loaded.Count(), 2);
  for (int32_t j = 0; j < 2; ++j) {
    EXPECT_EQ(Values(*loaded.GetItem(j)), Values(*sets.GetItem(j)));
    EXPECT_EQ(loaded.GetItem(j)->Ini, store_.get());
    EXPECT_FALSE(loaded.GetItem(j)->IsNew);
  }

  // Sections of sets beyond a smaller count stay in place.
  sets.Delete(1);
  // Only the count decides how many sets are read back, so the leftover Folder2 section is
  // harmless to the next load.
  sets.SaveToIni("ExportOptions");
  EXPECT_EQ(Raw("ExportOptions", "FolderCount"), "1");
  EXPECT_EQ(Raw("ExportOptions\\Folder2", "ColCount"), "1");
  loaded.LoadFromIni("ExportOptions");
  EXPECT_EQ(loaded.Count(), 1);
}

TEST_P(ColumnSettingsTest, DamagedCollectionLoadsTheStoredSets) {
  Put("Folders", {{"FolderCount", "2147483647"}});
  Put("Folders\\Folder1", {{"ColCount", "1"}, {"Col0", "A|a|1|10|2|1"}});
  Put("Folders\\Folder3", {{"ColCount", "1"}, {"Col0", "C|c|3|30|4|1"}});
  TzqColListCollection sets;
  sets.Ini = store_.get();
  // Folder3 is the last section with a set, so loading ends there in spite of the count. The gap
  // at Folder2 has to be kept, or the third set would move to index 1.
  sets.LoadFromIni("Folders");
  // Set 2 is missing between stored ones and stays an empty set; nothing is made after set 3.
  ASSERT_EQ(sets.Count(), 3);
  EXPECT_EQ(sets.GetItem(0)->Count(), 1);
  EXPECT_EQ(sets.GetItem(1)->Count(), 0);
  EXPECT_EQ(sets.GetItem(2)->GetItem(0)->Name, "C");

  store_->WriteString("Folders", "FolderCount", "-1");
  // A negative count is read as no sets, and the three loaded before are dropped.
  sets.LoadFromIni("Folders");
  EXPECT_EQ(sets.Count(), 0);
}

TEST_P(ColumnSettingsTest, FixedCollectionRefillsItsOwnSets) {
  Put("ChangesLog", {{"FolderCount", "2"}});
  Put("ChangesLog\\Folder1",
      {{"ColCount", "2"}, {"Col0", "Item|Object|3|170|20|1"}, {"Col1", "Date|When|0|85|10|1"}});
  Put("ChangesLog\\Folder2", {{"ColCount", "1"}, {"Col0", "Other|x|1|1|1|1"}});
  TzqColListCollection sets;
  sets.Ini = store_.get();
  sets.Flags = kColumnsCaptionsStored | kColumnsFixedSet;
  TzqColumnsList* only = sets.Add();
  FillFixed(*only);
  // Two sets are stored but the fixed collection holds one, so the count must not make it grow. Id
  // 3 goes to position 0 and id 0 to position 1, which gives 3 0 1 2.
  sets.LoadFromIni("ChangesLog");
  // The one set is refilled in place; the second stored set has no list to go to.
  ASSERT_EQ(sets.Count(), 1);
  // The list is the same object as before, so pointers held by its owner stay valid through a
  // load.
  EXPECT_EQ(sets.GetItem(0), only);
  EXPECT_EQ(Ids(*only), (std::vector<int32_t>{3, 0, 1, 2}));
  EXPECT_EQ(only->GetItem(1)->Caption, "When");
}

TEST(ColumnLineTest, NumbersAreReadLeniently) {
  // One optional sign, then digits up to the first other character; without any digit the result
  // is 0. Leading spaces are not skipped, and values out of range stop at the nearest limit. The
  // smallest value is written as -2147483647 - 1 because 2147483648 does not fit an int literal.
  const std::vector<std::pair<std::string, int32_t>> cases = {
      {"", 0},
      {"abc", 0},
      {"-", 0},
      {"+", 0},
      {"42", 42},
      {"-42", -42},
      {"+42", 42},
      {"42px", 42},
      {" 42", 0},
      {"--1", 0},
      {"007", 7},
      {"2147483647", 2147483647},
      {"2147483648", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"-2147483649", -2147483647 - 1},
      {"123456789012345678901234567890", 2147483647},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(LenientInt32(text), value) << text;
}

TEST(ColumnLineTest, LinesSplitAtEveryBar) {
  const TzqColumnLine line = ParseColumnLine("Title|My title|1|120|15|1");
  EXPECT_EQ(line.Name, "Title");
  EXPECT_EQ(line.Caption, "My title");
  EXPECT_EQ(line.Id, 1);
  EXPECT_EQ(line.Width, 120);
  EXPECT_EQ(line.WidthChars, 15);
  EXPECT_TRUE(line.Visible);
  // Formatting gives back exactly the parsed text, which holds as long as neither the name nor the
  // caption contains a bar.
  EXPECT_EQ(FormatColumnLine(line), "Title|My title|1|120|15|1");
  // Visible only for exactly "1".
  for (const char* text :
       {"a||0|0|0|", "a||0|0|0|0", "a||0|0|0|11", "a||0|0|0|true", "a||0|0|0| 1", "a||0|0|0"}) {
    // The last text has only five fields; a missing field counts as not visible.
    EXPECT_FALSE(ParseColumnLine(text).Visible) << text;
  }
  // A "|" in a name is not escaped: it ends the name when read back.
  TzqColumnLine barred;
  barred.Name = "a|b";
  barred.Visible = true;
  // The name's bar adds a field, so everything after it moves one place on: "b" lands in the
  // caption, the empty caption in the id, and the width in characters in the visible field. The
  // "1" written for visible becomes a seventh field, which is ignored.
  const TzqColumnLine back = ParseColumnLine(FormatColumnLine(barred));
  EXPECT_EQ(back.Name, "a");
  EXPECT_EQ(back.Caption, "b");
  EXPECT_FALSE(back.Visible);
}

TEST(ColumnLineTest, OlderPackedIntegers) {
  const TzqPackedColumn a = UnpackOldColumn(5 | (120 << 8) | (1 << 28));
  EXPECT_EQ(a.Id, 5);
  EXPECT_EQ(a.Width, 120);
  EXPECT_TRUE(a.Visible);
  const TzqPackedColumn b = UnpackOldColumn(5 | (120 << 8));
  EXPECT_FALSE(b.Visible);
  // With every bit set, each field shows its largest value: 255 for the 8 bits of the id and 4095
  // for a width of 12 bits. Wider values cannot be expressed in the older layout.
  const TzqPackedColumn all = UnpackOldColumn(-1);
  EXPECT_EQ(all.Id, 255);
  EXPECT_EQ(all.Width, 4095);
  EXPECT_TRUE(all.Visible);
}

TEST(ColumnModelTest, CopiesTakeWhatTheyShould) {
  TzqColListCollection source;
  // Set before Add, because a new list takes over the collection's flags; the copies below are
  // checked for them.
  source.Flags = kColumnsFixedSet;
  TzqColumnsList* a = source.Add();
  Fill(*a, {{"A", "a", 1, 10, 2, true}, {"B", "b", 2, 20, 3, false}});
  // From here on the source gets values that differ from those of a fresh list, so that the checks
  // can tell a copied value from a default one.
  a->GetItem(0)->State = 2;
  a->Modified = true;
  a->Exact = true;
  a->ViewMap = {0};
  TAppIniFile unused("/nonexistent/columns.ini");
  a->Ini = &unused;
  TzqColumnsList* b = source.Add();
  // The first list stays new and this one does not, which shows that the state is copied list by
  // list.
  b->IsNew = false;

  TzqColListCollection with_state;
  // With true, the copies take over IsNew and Modified. Exact, ViewMap and each column's State
  // belong to the work at hand and start afresh.
  with_state.Assign(source, true);
  ASSERT_EQ(with_state.Count(), 2);
  EXPECT_EQ(with_state.Flags, kColumnsFixedSet);
  const TzqColumnsList& a1 = *with_state.GetItem(0);
  EXPECT_EQ(Values(a1), Values(*a));
  EXPECT_EQ(a1.Flags, kColumnsFixedSet);
  EXPECT_EQ(a1.GetItem(0)->State, 0);  // a work value, not copied
  EXPECT_TRUE(a1.IsNew);
  EXPECT_TRUE(a1.Modified);
  EXPECT_FALSE(a1.Exact);
  EXPECT_TRUE(a1.ViewMap.empty());
  EXPECT_FALSE(with_state.GetItem(1)->IsNew);

  TzqColListCollection without_state;
  without_state.Add();
  // With false, the copies count as neither new nor modified, although the first source list is
  // both. The list added beforehand is replaced, so the count is 2 and not 3.
  without_state.Assign(source, false);
  ASSERT_EQ(without_state.Count(), 2);
  EXPECT_FALSE(without_state.GetItem(0)->IsNew);
  EXPECT_FALSE(without_state.GetItem(0)->Modified);

  // A list copy keeps its own store and state.
  TzqColumnsList target;
  SettingsStore* const none = nullptr;
  target.Modified = true;
  target.Add("old");
  // Columns and flags are replaced, so "old" disappears, but the store pointer of the source is
  // not taken over.
  target.Assign(*a);
  EXPECT_EQ(Values(target), Values(*a));
  EXPECT_EQ(target.Flags, kColumnsFixedSet);
  EXPECT_EQ(target.Ini, none);
  EXPECT_TRUE(target.Modified);
  EXPECT_TRUE(target.IsNew);
}

}  // namespace
}  // namespace pelorin
