// Field lists: the default list, ids, columns and their repair, sections, the editing order and
// title field, definition logging, default values, own and inherited lists, and field-list
// edits that must keep every record's values aligned.
#include <map>

#include "database/engine_callbacks.h"
#include "database/support/layout_writer.h"
#include "database/support/model_test_support.h"

namespace pelorin {
namespace {

using namespace model_testing;

class FieldsTest : public ModelTest {};

// Element i belongs to the field with list index i and holds the column it is shown in. It is not
// the list of fields in column order: after one move, {0, 2, 3, 4, 1, ...} says the field at index
// 4 sits in column 1.
std::vector<int32_t> Columns(const TPwdFieldsList& list) {
  std::vector<int32_t> columns;
  for (const auto& f : list.Fields()) columns.push_back(f->ColumnIndex());
  return columns;
}

TEST_F(FieldsTest, DefaultListHasTheTenRowsInOrder) {
  TPwdBase base;
  TPwdFieldsList& list = *base.OwnFields();
  ASSERT_EQ(list.Count(), 10);
  // Ids do not follow the list index. Password has id 8 at index 4 and Description has id 4 at
  // index 8, so GetItem and FindById are not interchangeable, even on an untouched list.
  const std::vector<int32_t> ids = {0, 1, 2, 3, 8, 6, 5, 7, 4, 9};
  for (int32_t i = 0; i < 10; ++i) {
    const TPwdField& f = *list.GetItem(i);
    EXPECT_EQ(f.Id(), ids[static_cast<size_t>(i)]);
    EXPECT_EQ(f.Index(), i);
    EXPECT_EQ(f.ColumnIndex(), i);
    EXPECT_TRUE(f.Visible());
    EXPECT_FALSE(f.Guid().IsNull());
  }
  EXPECT_EQ(list.GroupNames(), (std::vector<std::string>{"General", "Advanced"}));
  EXPECT_EQ(list.FindById(8)->Kind(), kKindPassword);
  EXPECT_EQ(list.FindById(8)->Width(), 100);
  EXPECT_EQ(list.FindById(7)->Description(), "Expiration date of record");
  // The lookup by name ignores case; comparing pointers shows that both lookups lead to the same
  // field object.
  EXPECT_EQ(list.FindByName("user NAME"), list.FindById(1));
  EXPECT_EQ(base.LastFieldId(), 9);
  // Editing order: section, then order.
  std::vector<std::string> order;
  // The sorted order differs from the index order. Modified is at index 5 and Created at index 6,
  // yet Created comes first here, and Modified by moves from index 9 to a place before Expire on.
  for (int32_t i = 0; i < 10; ++i) order.push_back(list.GetSortedItem(i)->Name());
  EXPECT_EQ(order,
            (std::vector<std::string>{"Title", "User name", "Account", "URL", "Password", "Created",
                                      "Modified", "Modified by", "Expire on", "Description"}));
  EXPECT_EQ(list.GetTitleField()->Name(), "Title");
  EXPECT_EQ(list.GetVisibleColumn(9)->Name(), "Modified by");
  // One position past the last visible column gives nullptr instead of an error. The counting loop
  // in the column repair test depends on this to stop.
  EXPECT_EQ(list.GetVisibleColumn(10), nullptr);
}

// The default field and section names and the system fields' descriptions come from the
// interface language; the descriptions are not stored, so a loaded list takes them from the
// language in use when they are asked for.
TEST_F(FieldsTest, DefaultNamesAndSystemDescriptionsComeFromTheInterfaceLanguage) {
  // The transparent comparator std::less<> lets find take the callback's string_view without
  // building a std::string.
  const std::map<std::string, std::string, std::less<>> german = {
      {"General", "Allgemein"},
      {"Advanced", "Erweitert"},
      {"Title", "Titel"},
      {"Expire on", "Ablauf am"},
      {"Expiration date of record", "Ablaufdatum des Eintrags"},
      {"User who made last modification of record", "Zuletzt geändert von"},
  };
  // The callback is global state, so a destructor clears it even if a failed ASSERT or an
  // exception leaves the test early. The guard is declared after the map the callback refers to
  // and is therefore destroyed before it, so the callback never outlives its map.
  struct BuiltInTextsAfterwards {
    ~BuiltInTextsAfterwards() { EngineRunState().ResStringProc = {}; }
  } restore;
  EngineRunState().ResStringProc = [&german](std::string_view english) {
    const auto found = german.find(english);
    return found != german.end() ? found->second : std::string(english);
  };
  // The callback has to be set before the base is created, because the default names are taken
  // from the language at that moment and then belong to the fields.
  auto base = NewOpenBase();
  TPwdFieldsList& list = *base->OwnFields();
  EXPECT_EQ(list.GroupNames(), (std::vector<std::string>{"Allgemein", "Erweitert"}));
  EXPECT_EQ(list.FindById(0)->Name(), "Titel");
  EXPECT_EQ(list.FindById(7)->Name(), "Ablauf am");
  EXPECT_EQ(list.FindById(1)->Name(), "User name") << "a text the language lacks stays English";
  EXPECT_EQ(list.FindById(7)->Description(), "Ablaufdatum des Eintrags");
  EXPECT_EQ(list.FindById(9)->Description(), "Zuletzt geändert von");
  const std::string saved = SaveTree(*base);

  // The callback is cleared before loading, so any German text in the loaded list can only have
  // come from the saved bytes.
  EngineRunState().ResStringProc = {};
  auto english = LoadTree(saved, kPassword);
  TPwdFieldsList& loaded = *english->OwnFields();
  EXPECT_EQ(loaded.FindById(0)->Name(), "Titel") << "names are stored";
  EXPECT_EQ(loaded.GroupNames(), (std::vector<std::string>{"Allgemein", "Erweitert"}));
  EXPECT_EQ(loaded.FindById(7)->Description(), "Expiration date of record");
}

// A system field's description is the interface language's text until someone changes it:
// a new text, or a kind change, makes it the field's own (stored with a regular kind).
TEST_F(FieldsTest, SystemDescriptionsFollowTheLanguageUntilChanged) {
  struct BuiltInTextsAfterwards {
    ~BuiltInTextsAfterwards() { EngineRunState().ResStringProc = {}; }
  } restore;
  // This callback captures nothing, so it can be set and cleared repeatedly here without depending
  // on a local's lifetime.
  const auto german = [](std::string_view english) {
    if (english == "Creation date of record") return std::string("Erstellungsdatum");
    if (english == "Expiration date of record") return std::string("Ablaufdatum");
    return std::string(english);
  };
  auto base = NewOpenBase();
  TPwdFieldsList& list = *base->OwnFields();
  TPwdField& created = *list.FindById(5);
  TPwdField& expires = *list.FindById(7);
  TPwdField& modified = *list.FindById(6);
  EXPECT_EQ(expires.Description(), "Expiration date of record");
  EngineRunState().ResStringProc = german;
  // The same field object now answers in German without having been touched: the text is looked up
  // at the time of the call, not copied when the list was made.
  EXPECT_EQ(expires.Description(), "Ablaufdatum");

  // Setting the text it already shows changes nothing.
  base->SetModified(false);
  // The modified flag and the log are both reset so that the next two checks see the effect of the
  // single SetDescription call.
  base->ChangesLog().Clear();
  expires.SetDescription("Ablaufdatum");
  EXPECT_FALSE(base->Modified());
  EXPECT_EQ(base->ChangesLog().Count(), 0);

  // This field gets its own text but keeps its system kind, which is why the text survives a
  // language switch and a list copy below, yet is lost by saving and loading.
  modified.SetDescription("Zuletzt bearbeitet");
  // The kind changes while German is in use, so the German text is what becomes the field's own.
  // Clearing the callback first would have kept the English text instead.
  created.SetKind(kKindRegular);  // keeps the text it showed
  EngineRunState().ResStringProc = {};
  EXPECT_EQ(modified.Description(), "Zuletzt bearbeitet");
  EXPECT_EQ(created.Description(), "Erstellungsdatum");
  // Had the earlier SetDescription stored the identical text, this would still read "Ablaufdatum".
  // Its return to English shows that the field kept following the language.
  EXPECT_EQ(expires.Description(), "Expiration date of record");

  // A copy of the list shares the behaviour; a read list keeps the regular field's own text.
  TPwdFolder* folder = AddFolder(*base, "Copy");
  folder->CreateOwnFields(2);
  EngineRunState().ResStringProc = german;
  // The copied fields have new ids, so they are looked up by kind.
  EXPECT_EQ(folder->OwnFields()->FindByKind(kKindExpires)->Description(), "Ablaufdatum");
  EXPECT_EQ(folder->OwnFields()->FindByKind(kKindModified)->Description(), "Zuletzt bearbeitet");
  EngineRunState().ResStringProc = {};
  auto again = LoadTree(SaveTree(*base), kPassword);
  const TPwdFieldsList& loaded = *again->OwnFields();
  EXPECT_EQ(loaded.FindById(5)->Description(), "Erstellungsdatum");
  EXPECT_EQ(loaded.FindById(5)->Kind(), kKindRegular);
  EXPECT_EQ(loaded.FindById(6)->Description(), "Last modification date of record")
      << "a system kind's description is not stored";
  EXPECT_EQ(loaded.FindById(7)->Description(), "Expiration date of record");
}

// Fields keep their place in memory while others are added and deleted around them (the list
// keeps its fields in blocks of a few): every pointer handed out stays good until its own
// field goes, and a list read from a file holds the same fields.
TEST_F(FieldsTest, FieldsStayInPlaceWhileOthersComeAndGo) {
  auto base = NewOpenBase();
  TPwdFolder* folder = AddFolder(*base, "F");
  folder->CreateOwnFields(0);
  TPwdFieldsList& list = *folder->OwnFields();
  // Mirrors the list: entry i holds the pointer AddNew returned for the field now at index i and
  // the name it must still have. Adding and deleting must be done to both in step.
  std::vector<std::pair<TPwdField*, std::string>> held;
  const auto add = [&](const std::string& name) {
    held.emplace_back(list.AddNew(name, kDataTypeString, -1, kKindRegular), name);
  };
  const auto expectHeld = [&](const std::string& step) {
    // ASSERT returns from this lambda, not from the test. It keeps the loop below from asking for
    // items past the end when the counts differ.
    ASSERT_EQ(list.Count(), static_cast<int32_t>(held.size())) << step;
    for (size_t i = 0; i < held.size(); ++i) {
      EXPECT_EQ(list.GetItem(static_cast<int32_t>(i)), held[i].first) << step;
      EXPECT_EQ(held[i].first->Name(), held[i].second) << step;
      EXPECT_EQ(held[i].first->Index(), static_cast<int32_t>(i)) << step;
    }
  };
  for (int i = 0; i < 13; ++i) add("F" + std::to_string(i));
  expectHeld("added");
  // First, last, a run from the middle (whole blocks among them), then down to one field.
  for (const size_t index : {0u, 11u, 3u, 3u, 3u, 3u, 3u, 0u, 0u, 1u, 0u, 1u}) {
    // Starting from F0 to F12, the first two deletions take F0 and F12, and the five at index 3
    // take F4 to F8. That leaves F1, F2, F3, F9, F10 and F11; the last five deletions reduce these
    // to F10 alone.
    list.Delete(static_cast<int32_t>(index));
    held.erase(held.begin() + static_cast<ptrdiff_t>(index));
    expectHeld("deleted at " + std::to_string(index));
  }
  // Seven more fields join the surviving F10, so room given up by deleted fields may be used again
  // while an old pointer is still being checked.
  for (int i = 13; i < 20; ++i) add("F" + std::to_string(i));
  expectHeld("added again");

  // The names are copied out because a loaded list has other field objects: pointers cannot be
  // compared across trees, names can.
  std::vector<std::string> names;
  for (const auto& [field, name] : held) names.push_back(name);
  auto again = LoadTree(SaveTree(*base), kPassword);
  const TPwdFieldsList& loaded =
      *static_cast<TPwdFolder*>(again->GetItems()->GetItem(0))->GetFields();
  std::vector<std::string> loadedNames;
  for (const auto& field : loaded.Fields()) loadedNames.push_back(field->Name());
  EXPECT_EQ(loadedNames, names);
  // Clear ends the life of the fields behind the held pointers, so the mirror is emptied with it
  // before anything reads through them again.
  list.Clear();
  held.clear();
  EXPECT_EQ(list.Count(), 0);
  add("After clear");
  expectHeld("after clear");
}

TEST_F(FieldsTest, TitleFieldFallsBackToPasswordOrUrlThenOtherTypes) {
  auto base = NewOpenBase();
  TPwdFolder* folder = AddFolder(*base, "F");
  folder->CreateOwnFields(0);
  TPwdFieldsList& list = *folder->OwnFields();
  // CreateOwnFields(0) gives a list without fields, and an empty list has no title field. Callers
  // must expect nullptr here.
  EXPECT_EQ(list.GetTitleField(), nullptr);
  list.AddNew("When", kDataTypeDate, -1, kKindRegular);
  // A date field is accepted when there is nothing better, so a list with at least this one field
  // still has a title.
  EXPECT_EQ(list.GetTitleField()->Name(), "When");
  list.AddNew("Link", kDataTypeString, -1, kKindUrl);
  list.AddNew("Secret", kDataTypeString, -1, kKindPassword);
  // Link was added before Secret, so the list index would favour Link. The orders 0 and 5 reverse
  // that and show that the choice between a password and a URL field follows the editing order.
  list.GetItem(2)->SetOrder(0);  // Secret first in editing order
  list.GetItem(1)->SetOrder(5);
  EXPECT_EQ(list.GetTitleField()->Name(), "Secret");
  list.AddNew("Name", kDataTypeString, -1, kKindRegular);
  // A regular text field wins over password and URL fields, although Secret was put first in the
  // editing order. The field type is weighed before the order.
  EXPECT_EQ(list.GetTitleField()->Name(), "Name");
}

TEST_F(FieldsTest, ColumnPositionsTakenTwiceOrOutOfRangeAreRepaired) {
  struct Case {
    std::vector<int32_t> stored;
    std::vector<int32_t> repaired;
  };
  // When a position is claimed several times, the highest index keeps it. In {1, 1, 1, 1} the
  // field at index 3 keeps column 1, and indexes 0, 1 and 2 take the free columns 0, 2 and 3 in
  // turn.
  const std::vector<Case> cases = {
      {{0, 0, 1}, {2, 0, 1}},  // the lower index moves to the lowest free position
      {{1, 1, 1, 1}, {0, 2, 3, 1}},    {{5, -1, 0}, {1, 2, 0}},  // out of range (damaged file)
      {{7, 7, 0x7FFFFFFF}, {0, 1, 2}}, {{2, 0, 1}, {2, 0, 1}},   // valid: unchanged
  };
  for (const Case& c : cases) {
    TreeFixture tree;
    for (size_t i = 0; i < c.stored.size(); ++i) {
      FieldFixture f;
      f.id = static_cast<int32_t>(i);
      f.name = "F" + std::to_string(i);
      f.column = c.stored[i];
      // The field at index 1 is hidden in each case, whatever column it ends up in, so the visible
      // map must skip a different place from case to case.
      f.visible = i != 1;
      tree.rootFields.fields.push_back(f);
    }
    // The positions go through a written fixture so that the bad values reach the loader as they
    // are; the repair is then seen on the loaded list.
    auto base = LoadTree(WriteTreeFixture(tree, 230, 23000), kPassword);
    const TPwdFieldsList& list = *base->OwnFields();
    EXPECT_EQ(Columns(list), c.repaired);
    // The maps agree with the positions; the hidden field is left out of the visible map.
    for (int32_t p = 0; p < list.Count(); ++p) {
      // Looking up a column and asking the found field for its column must give the same number,
      // which fails if a repair updates the fields but not the map.
      EXPECT_EQ(list.GetColumnItem(p)->ColumnIndex(), p);
    }
    int32_t visible = 0;
    while (list.GetVisibleColumn(visible) != nullptr) {
      EXPECT_NE(list.GetVisibleColumn(visible)->Index(), 1);
      ++visible;
    }
    EXPECT_EQ(visible, list.Count() - 1);
  }
}

TEST_F(FieldsTest, MovingAColumnShiftsTheOthers) {
  TPwdBase base;
  TPwdFieldsList& list = *base.OwnFields();
  // Password goes from column 4 to 1, so the fields in columns 1 to 3 each move one to the right.
  // The list indexes stay as they were.
  list.GetItem(4)->SetColumnIndex(1);  // left
  EXPECT_EQ(Columns(list), (std::vector<int32_t>{0, 2, 3, 4, 1, 5, 6, 7, 8, 9}));
  // Title goes from column 0 to 3, so columns 1 to 3 close up to the left: Password 1 to 0, User
  // name 2 to 1, Account 3 to 2. URL in column 4 is outside the range and stays.
  list.GetItem(0)->SetColumnIndex(3);  // right
  EXPECT_EQ(Columns(list), (std::vector<int32_t>{3, 1, 2, 4, 0, 5, 6, 7, 8, 9}));
  EXPECT_EQ(list.GetColumnItem(0)->Name(), "Password");
  // Hiding User name in column 1 leaves its column position alone but takes it out of the visible
  // count, so visible column 1 becomes Account, which is in column 2.
  list.GetItem(1)->SetVisible(false);
  EXPECT_EQ(list.GetVisibleColumn(1)->Name(), "Account");
  EXPECT_EQ(list.GetColumnItem(1)->Name(), "User name");
  EXPECT_TRUE(base.Modified());
}

TEST_F(FieldsTest, SectionsAndTheirClampedGroups) {
  auto base = NewOpenBase();
  TPwdFieldsList& list = *base->OwnFields();
  TPwdField& description = *list.FindById(4);
  EXPECT_EQ(description.GetGroup(), 1);
  base->ChangesLog().Clear();
  list.SetGroupName(1, "");  // deletes "Advanced"
  EXPECT_EQ(list.GroupNames(), (std::vector<std::string>{"General"}));
  EXPECT_EQ(description.GetGroup(), 0);  // clamped and stored
  list.SetGroupName(0, "Main");
  list.SetGroupName(2, "Extra");  // appends until index 2 exists
  EXPECT_EQ(list.GroupNames(), (std::vector<std::string>{"Main", "Extra", "Extra"}));
  // Section index 1 exists again, but Description stays in section 0. The clamped group replaced
  // the old one and is not worked out anew from a remembered 1.
  EXPECT_EQ(description.GetGroup(), 0);
  // The four records are the deletion of "Advanced", the renaming of "General" to "Main", and one
  // for each of the two "Extra" sections appended to reach index 2.
  ASSERT_EQ(base->ChangesLog().Count(), 4);
  EXPECT_EQ(base->ChangesLog().GetItem(0).FieldId, kChangeSectionName);
  EXPECT_EQ(OldValue(base->ChangesLog().GetItem(0)), "Advanced");
  EXPECT_EQ(NewValue(base->ChangesLog().GetItem(3)), "Extra");
  while (!list.GroupNames().empty()) list.SetGroupName(0, "");
  // With no section left there is no index to clamp to, and the group reads 255. Code that uses a
  // group as an index into the section names must allow for this.
  EXPECT_EQ(description.GetGroup(), 255);
}

TEST_F(FieldsTest, DefinitionChangesAreLoggedOncePerFolderTransaction) {
  auto base = NewOpenBase();
  TPwdFolder* folder = AddFolder(*base, "F");
  folder->Edit();
  folder->CreateOwnFields(2);
  TPwdFieldsList& list = *folder->OwnFields();
  EXPECT_EQ(list.FindById(-2)->Name(), "Title");  // copies carry -id - 2
  EXPECT_EQ(list.FindById(-10)->Name(), "Password");
  folder->Post();
  // The log is emptied after Post so that the records counted below belong to the next transaction
  // and not to the creation of the list.
  base->ChangesLog().Clear();

  folder->Edit();
  TPwdField& title = *list.FindById(-2);
  title.SetName("Caption");
  title.SetDescription("What it is");
  title.SetName("Heading");
  TPwdField* added = list.AddNew("Pin", kDataTypeInteger, -1, kKindRegular);
  // New ids continue after the base's highest field id, 9, even in a folder's list whose copied
  // fields have negative ids.
  EXPECT_EQ(added->Id(), 10);
  folder->Post();
  ASSERT_EQ(base->ChangesLog().Count(), 2);
  const TPwdBaseChangeRec& first = base->ChangesLog().GetItem(0);
  EXPECT_EQ(first.FieldId, kChangeFieldDefinition);
  EXPECT_EQ(OldValue(first), "Title");
  // The record is made at the first change, so it says "Caption" although the name is "Heading" by
  // the time of Post. Later changes to the same field in this transaction add no record.
  EXPECT_EQ(NewValue(first), "Caption");
  EXPECT_EQ(first.ObjectGuid, title.Guid());
  EXPECT_EQ(OldValue(base->ChangesLog().GetItem(1)), "");
  EXPECT_EQ(NewValue(base->ChangesLog().GetItem(1)), "Pin");

  folder->Edit();
  // A new transaction allows the field to be logged again. A change of order leaves the name
  // alone, so the record has "Heading" as both the old and the new value.
  title.SetOrder(42);
  // The index is read before the deletion; afterwards the pointer in added must not be used.
  list.Delete(added->Index());
  folder->Post();
  ASSERT_EQ(base->ChangesLog().Count(), 4);
  EXPECT_EQ(OldValue(base->ChangesLog().GetItem(2)), "Heading");
  EXPECT_EQ(NewValue(base->ChangesLog().GetItem(2)), "Heading");
  EXPECT_EQ(OldValue(base->ChangesLog().GetItem(3)), "Pin");
  EXPECT_EQ(NewValue(base->ChangesLog().GetItem(3)), "");
}

TEST_F(FieldsTest, DefaultValuesAreStoredWithoutTheLocale) {
  // With a decimal comma in use, the stored form and the displayed form of a float differ, so
  // mixing up DefaultValue and GetDefaultValue shows.
  SetUserFormatSettings(TestFormat(','));
  auto base = NewOpenBase();
  TPwdFieldsList& list = *base->OwnFields();
  TPwdField& amount = *list.AddNew("Amount", kDataTypeFloat, -1, kKindRegular);
  EXPECT_EQ(amount.GetDefaultValue(), "0");
  amount.SetDefaultValue("1,5");
  EXPECT_EQ(amount.DefaultValue(), "1.5");
  EXPECT_EQ(amount.GetDefaultValue(), "1,5");
  TPwdField& when = *list.AddNew("When", kDataTypeDate, -1, kKindRegular);
  when.SetDefaultValue("31/12/2024 10:30:00");
  // The stored form is a day number with a fraction: 45657 is 31 December 2024 counted from 30
  // December 1899, and 10:30 is 10.5 / 24 = 0.4375. The point stays a point under any locale.
  EXPECT_EQ(when.DefaultValue(), "45657.4375");
  EXPECT_EQ(when.GetDefaultValue(), "31/12/2024 10:30:00");
  TPwdField& count = *list.AddNew("Count", kDataTypeInteger, -1, kKindRegular);
  // A leading dollar sign marks a hexadecimal number, so "$10" is stored as decimal 16.
  count.SetDefaultValue("$10");
  EXPECT_EQ(count.DefaultValue(), "16");
  // "1.5" is refused because the separator in use is a comma. The stored form is thus not valid
  // input here, and code must not pass DefaultValue back to SetDefaultValue.
  for (const char* bad : {"1.5", "abc"}) {
    try {
      amount.SetDefaultValue(bad);
      FAIL() << bad;
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), kInvalidFieldValue);
    }
  }
  EXPECT_THROW(count.SetDefaultValue("12x"), Exception);
  // A refused value leaves the earlier default in place.
  EXPECT_EQ(amount.DefaultValue(), "1.5");

  // A copy of the list keeps the stored forms.
  TPwdFolder* folder = AddFolder(*base, "Copy");
  folder->CreateOwnFields(0);
  folder->OwnFields()->Assign(list);
  EXPECT_EQ(folder->OwnFields()->FindByName("Amount")->DefaultValue(), "1.5");
  EXPECT_EQ(folder->OwnFields()->FindByName("When")->DefaultValue(), "45657.4375");
  // Assign copies the guid as well, so the copied field can still be matched with its source
  // although it is another object.
  EXPECT_EQ(folder->OwnFields()->FindByName("When")->Guid(), when.Guid());
}

TEST_F(FieldsTest, OwnListsEqualToTheParentsAreDropped) {
  auto base = NewOpenBase();
  TPwdFolder* folder = AddFolder(*base, "F");
  TPwdFolder* sub = AddFolder(*folder, "S");
  // Without a list of its own the folder has nothing to drop, and the call reports false.
  EXPECT_FALSE(folder->DropOwnFieldsIfSame());
  folder->CreateOwnFields(2);
  // A folder without its own list uses that of the nearest folder above which has one, so creating
  // or dropping a list also changes what the subfolders see.
  EXPECT_EQ(sub->GetFields(), folder->OwnFields());
  EXPECT_TRUE(folder->OwnFields()->SameLayout(*base->OwnFields()));  // ids differ, layout same
  folder->OwnFields()->FindById(-2)->SetName("Caption");
  EXPECT_FALSE(folder->OwnFields()->SameLayout(*base->OwnFields()));
  EXPECT_FALSE(folder->DropOwnFieldsIfSame());
  folder->OwnFields()->FindById(-2)->SetName("Title");
  // The field names match again at this point, so the refusal that follows is due to the section
  // name alone.
  folder->OwnFields()->SetGroupName(1, "Other");
  EXPECT_FALSE(folder->DropOwnFieldsIfSame());
  folder->OwnFields()->SetGroupName(1, "Advanced");
  EXPECT_TRUE(folder->DropOwnFieldsIfSame());
  EXPECT_FALSE(folder->HasOwnFields());
  EXPECT_EQ(sub->GetFields(), base->OwnFields());
}

// ---------------------------------------------------------------------------------------------
// Field-list edits and the values of the records

// A root record, a record in a folder that shares the root list and one in a folder with its
// own list.
struct Records {
  // Owns the tree that the plain pointers below lead into; they are good only as long as this base
  // lives.
  std::unique_ptr<TPwdBase> base;
  TPwdFolder* shared;
  TPwdFolder* own;
  TPwdPassword* root;
  TPwdPassword* inShared;
  TPwdPassword* inSharedDeeper;
  TPwdPassword* inOwn;
};

Records MakeRecords() {
  Records r;
  r.base = NewOpenBase();
  r.shared = AddFolder(*r.base, "Shared");
  TPwdFolder* deeper = AddFolder(*r.shared, "Deeper");
  r.own = AddFolder(*r.base, "Own");
  // The own list is created before its record is added, so that record is filled by the copied
  // ids: 0 becomes -2, 1 becomes -3 and 8 becomes -10.
  r.own->CreateOwnFields(2);
  // The root record is added after the folders "Shared" and "Own", which makes it item 2 of the
  // base. The tests rely on this when they find it again in a loaded tree.
  r.root = AddRecord(*r.base, {{0, "root title"},
                               {1, "root user"},
                               {8, "pw-1"},
                               {4, "desc 1"},
                               {7, "02/03/2021"},
                               {9, "alice"}});
  r.inShared = AddRecord(*r.shared, {{0, "shared title"}, {1, "shared user"}, {8, "pw-2"}});
  r.inSharedDeeper = AddRecord(*deeper, {{0, "deep"}, {1, "deep user"}, {9, "bob"}});
  r.inOwn = AddRecord(*r.own, {{-2, "own title"}, {-3, "own user"}, {-10, "pw-3"}});
  return r;
}

// Keyed by name rather than by id or index, so that snapshots can be compared after fields were
// added or deleted, and between a tree and its loaded copy.
std::map<std::string, std::string> Values(TPwdPassword& record) {
  std::map<std::string, std::string> values;
  TPwdFieldsList* list = record.GetFields();
  for (const auto& f : list->Fields()) values[f->Name()] = TextByName(record, f->Name());
  return values;
}

TEST_F(FieldsTest, AddingAFieldGivesEveryRecordAnEmptyValue) {
  Records r = MakeRecords();
  const auto before = Values(*r.inShared);
  const auto ownBefore = Values(*r.inOwn);
  r.base->OwnFields()->AddNew("Count", kDataTypeInteger, -1, kKindRegular);
  r.base->OwnFields()->AddNew("Note", kDataTypeString, -1, kKindRegular);
  auto after = Values(*r.inShared);
  EXPECT_EQ(after["Count"], "0");
  EXPECT_EQ(after["Note"], "");
  after.erase("Count");
  after.erase("Note");
  // With the two new entries taken out, the rest must equal the old snapshot, so a value shifted
  // into a neighbouring field would show.
  EXPECT_EQ(after, before);
  EXPECT_EQ(Values(*r.inOwn), ownBefore);
  // The new values are written with the record (zero bytes), and read back.
  SetText(*r.inSharedDeeper, r.base->OwnFields()->FindByName("Note")->Id(), "written");
  auto loaded = LoadTree(SaveTree(*r.base), kPassword);
  TPwdFolder* deeper = FolderAt(*FolderAt(*loaded, 0), 0);
  EXPECT_EQ(TextByName(*RecordAt(*deeper, 0), "Note"), "written");
  // Count lies before Note in the list. Reading both correctly shows that the zero value written
  // for Count takes up its proper room.
  EXPECT_EQ(TextByName(*RecordAt(*deeper, 0), "Count"), "0");
  EXPECT_EQ(TextByName(*RecordAt(*loaded, 2), "Title"), "root title");
}

TEST_F(FieldsTest, DeletingAFieldCutsExactlyItsBytesInTheRecordsUsingTheList) {
  Records r = MakeRecords();
  const auto ownBefore = Values(*r.inOwn);
  auto rootBefore = Values(*r.root);
  auto deepBefore = Values(*r.inSharedDeeper);
  const size_t rootSize = r.root->GetPackedValues().size();
  const size_t ownSize = r.inOwn->GetPackedValues().size();

  // A middle field: its length prefix and bytes go.
  TPwdFieldsList& list = *r.base->OwnFields();
  list.Delete(list.FindById(1)->Index());
  // "root user" has 9 bytes and its length prefix 4, so the packed values shrink by exactly 13
  // bytes.
  EXPECT_EQ(r.root->GetPackedValues().size(), rootSize - 4 - std::string("root user").size());
  rootBefore.erase("User name");
  deepBefore.erase("User name");
  EXPECT_EQ(Values(*r.root), rootBefore);
  EXPECT_EQ(Values(*r.inSharedDeeper), deepBefore);
  EXPECT_EQ(Values(*r.inOwn), ownBefore);
  EXPECT_EQ(r.inOwn->GetPackedValues().size(), ownSize);

  // The last field: the values are cut at its offset.
  const size_t beforeLast = r.root->GetPackedValues().size();
  // "Modified by" was added last to the default list and is still last. Nothing follows it, so
  // there are no later bytes to move up; 4 + 5 bytes for "alice" go.
  list.Delete(list.Count() - 1);
  EXPECT_EQ(r.root->GetPackedValues().size(), beforeLast - 4 - std::string("alice").size());
  rootBefore.erase("Modified by");
  deepBefore.erase("Modified by");
  EXPECT_EQ(Values(*r.root), rootBefore);
  EXPECT_EQ(Values(*r.inSharedDeeper), deepBefore);

  // Columns and orders closed the gaps.
  EXPECT_EQ(Columns(list), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
  auto loaded = LoadTree(SaveTree(*r.base), kPassword);
  EXPECT_EQ(Values(*RecordAt(*loaded, 2)), rootBefore);
}

TEST_F(FieldsTest, ReorderingFieldsLeavesValuesInPlace) {
  Records r = MakeRecords();
  const auto before = Values(*r.root);
  TPwdFieldsList& list = *r.base->OwnFields();
  // Column, order and visibility affect only how fields are presented. The list index, which the
  // packed values follow, is left alone, so no record needs rewriting.
  list.FindById(8)->SetColumnIndex(0);
  list.FindById(8)->SetOrder(0);
  list.FindById(0)->SetVisible(false);
  EXPECT_EQ(Values(*r.root), before);
}

struct ConversionCase {
  const char* name;
  uint8_t from;
  std::vector<std::string> values;  // root, shared, deeper
  uint8_t to;
  std::vector<std::string> expected;
  // The decimal separator in use for the whole case: the values are typed with it and the expected
  // texts are shown with it.
  char decimal;
};

TEST_F(FieldsTest, ChangingTheDataTypeConvertsEveryRecordOfTheList) {
  // Text that cannot be read becomes the new type's empty value: "x" gives 0 as a float and "not a
  // date" an empty date. An integer takes the leading digits, so "42abc" gives 42. A checkbox is
  // ticked by "1" or "+" but not by "yes" or "-", and shows as "+".
  const std::vector<ConversionCase> cases = {
      {"text to integer",
       kDataTypeString,
       {"42abc", "", "-7"},
       kDataTypeInteger,
       {"42", "0", "-7"},
       '.'},
      {"date to text",
       kDataTypeDate,
       {"02/03/2021 10:20:30", "", "31/12/1999"},
       kDataTypeString,
       {"02/03/2021 10:20:30", "", "31/12/1999"},
       '.'},
      {"text to date, one unreadable",
       kDataTypeString,
       {"05/06/2022", "not a date", ""},
       kDataTypeDate,
       {"05/06/2022", "", ""},
       '.'},
      {"text to float, decimal comma",
       kDataTypeString,
       {"2,5", "x", "-1E3"},
       kDataTypeFloat,
       {"2,5", "0", "-1000"},
       ','},
      {"integer to float",
       kDataTypeInteger,
       {"12", "0", "-3"},
       kDataTypeFloat,
       {"12", "0", "-3"},
       '.'},
      {"float to text",
       kDataTypeFloat,
       {"0.25", "1E20", "0"},
       kDataTypeString,
       {"0.25", "1E20", "0"},
       '.'},
      {"text to checkbox",
       kDataTypeString,
       {"1", "0", "yes"},
       kDataTypeCheckbox,
       {"+", "", ""},
       '.'},
      {"checkbox to integer",
       kDataTypeCheckbox,
       {"1", "", "1"},
       kDataTypeInteger,
       {"1", "0", "1"},
       '.'},
      {"checkbox to float",
       kDataTypeCheckbox,
       {"", "1", "1"},
       kDataTypeFloat,
       {"0", "1", "1"},
       '.'},
      {"checkbox to text and back",
       kDataTypeCheckbox,
       {"1", "", "1"},
       kDataTypeString,
       {"+", "", "+"},
       '.'},
      {"ticked text to checkbox",
       kDataTypeString,
       {"+", "", "-"},
       kDataTypeCheckbox,
       {"+", "", ""},
       '.'},
      // 0.1 + 0.2 needs 17 digits: its display text "0.3" would come back as another number.
      {"float to text, every digit",
       kDataTypeFloat,
       {"0.30000000000000004", "0.1", "1E20"},
       kDataTypeString,
       {"0.30000000000000004", "0.1", "1E20"},
       '.'},
      {"float to text, decimal comma",
       kDataTypeFloat,
       {"0,30000000000000004", "2,5", "-1E-7"},
       kDataTypeString,
       {"0,30000000000000004", "2,5", "-1E-7"},
       ','},
  };
  for (const ConversionCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The format must be set before any value is entered, since typing, converting and displaying
    // values all depend on it.
    SetUserFormatSettings(TestFormat(c.decimal));
    Records r = MakeRecords();
    TPwdFieldsList& list = *r.base->OwnFields();
    // The converted field sits in the middle, so that a misplaced value shows in the others.
    TPwdField* x = list.AddNew("X", c.from, -1, kKindRegular);
    list.AddNew("After", kDataTypeString, -1, kKindRegular);
    // The order root, shared, deeper matches the order of the texts in values and expected.
    TPwdPassword* records[] = {r.root, r.inShared, r.inSharedDeeper};
    for (size_t i = 0; i < 3; ++i) {
      // The three records share one list, and SetAsText names no record, so each record is edited
      // and posted before the next one begins.
      records[i]->Edit();
      records[i]->GetFields()->FindByName("X")->SetAsText(c.values[i]);
      records[i]->GetFields()->FindByName("After")->SetAsText("after " + std::to_string(i));
      records[i]->Post();
    }
    std::vector<std::map<std::string, std::string>> before;
    for (TPwdPassword* rec : records) before.push_back(Values(*rec));
    const auto ownBefore = Values(*r.inOwn);

    x->SetDataType(c.to);
    EXPECT_EQ(x->DataType(), c.to);
    for (size_t i = 0; i < 3; ++i) {
      auto now = Values(*records[i]);
      EXPECT_EQ(now["X"], c.expected[i]) << i;
      // The old text of X is put back into the new snapshot, so one comparison covers all the
      // other fields, "After" included.
      now["X"] = before[i]["X"];
      EXPECT_EQ(now, before[i]) << i;
    }
    EXPECT_EQ(Values(*r.inOwn), ownBefore);
    // The converted layout is what is written and read back.
    auto loaded = LoadTree(SaveTree(*r.base), kPassword);
    EXPECT_EQ(TextByName(*RecordAt(*loaded, 2), "X"), c.expected[0]);
    EXPECT_EQ(TextByName(*RecordAt(*FolderAt(*FolderAt(*loaded, 0), 0), 0), "After"), "after 2");
  }
}

TEST_F(FieldsTest, ConversionsAreLoggedAsValueUpdates) {
  Records r = MakeRecords();
  TPwdField* x = r.base->OwnFields()->AddNew("X", kDataTypeInteger, -1, kKindRegular);
  // The record in "Deeper" is left at the 0 that AddNew gave it, so it shows whether an untouched
  // value is converted and logged too.
  SetText(*r.root, x->Id(), "5");
  SetText(*r.inShared, x->Id(), "7");
  r.base->ChangesLog().Clear();
  // The edit on the base puts the conversion into one transaction, so the definition change is
  // logged once while the value updates are logged per record.
  r.base->Edit();
  x->SetDataType(kDataTypeString);
  r.base->Post();
  // A record whose value changed gets an update of the field (from the emptied value); the
  // definition change is one record.
  std::vector<std::string> updates;
  int definitions = 0;
  for (int32_t i = 0; i < r.base->ChangesLog().Count(); ++i) {
    const TPwdBaseChangeRec& rec = r.base->ChangesLog().GetItem(i);
    if (rec.FieldId == x->Id()) updates.push_back(OldValue(rec) + ">" + NewValue(rec));
    if (rec.FieldId == kChangeFieldDefinition) ++definitions;
  }
  // "Deeper" comes before the record of "Shared", and the root record comes last. The 0 is logged
  // too, because it differs from the emptied value. The record in "Own" has its own list and adds
  // no entry.
  EXPECT_EQ(updates, (std::vector<std::string>{">0", ">7", ">5"}));  // depth first
  EXPECT_EQ(definitions, 1);
  EXPECT_TRUE(r.base->Modified());
}

}  // namespace
}  // namespace pelorin
