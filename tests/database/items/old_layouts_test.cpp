// Reading the tree of older files: one fixture per version that a gate names, written by the
// test-only layout writer, read with and without the password.
#include <cstdio>
#include <cstdlib>
#include <map>

#include "database/attachments/record_attachments.h"
#include "database/items/auto_fill_data.h"
#include "database/support/layout_writer.h"
#include "database/support/model_test_support.h"
#include "database/users/permissions.h"

namespace pelorin {
namespace {

using namespace model_testing;

// Builds one tree of sample content, has it written in the layout of a chosen version, loads it
// back and checks what that version can carry. MakeOldFile holds the content in several forms at
// once: packed values, the separate values of the oldest layout and an expiry outside the packed
// values. The table of versions drives the test with the password, the one without it and the seed
// writer, while the test of default rows builds its own small tree. Expectations are written as
// conditions on the major or the full version, so a new gate needs both a row in the table and a
// condition.
class OldLayoutsTest : public ModelTest {};

// Exactly 16 characters, so the Raw16 case of PackFor neither pads nor cuts it and the text read
// back can be compared whole.
const std::string kRawModifiedBy = "0123456789ABCDEF";

// Packs the values (by field id) against a list: texts for text fields, numbers for the rest.
std::string PackFor(const ListFixture& list, const std::map<int32_t, std::string>& values) {
  std::string packed;
  // Values go out in the order of the list, not of the ids in the map, and carry no id. A field
  // without a value still takes its place as an empty text or a zero, otherwise every later value
  // would shift. A value whose id is not in the list is dropped.
  for (const FieldFixture& f : list.fields) {
    const auto it = values.find(f.id);
    const std::string v = it == values.end() ? "" : it->second;
    switch (f.dataType) {
      case kDataTypeDate:
      case kDataTypeFloat:
        packed += PackDouble(v.empty() ? 0.0 : std::stod(v));
        break;
      case kDataTypeInteger:
        packed += PackInt(v.empty() ? 0 : std::stoi(v));
        break;
      case kDataTypeCheckbox:
        packed += PackBool(v == "1");
        break;
      case kDataTypeRaw16:
        // Sixteen zero bytes are added before the cut, so the result has 16 bytes for any input:
        // "alice" becomes its 5 letters and 11 zeros.
        packed += (v + std::string(16, '\0')).substr(0, 16);
        break;
      default:
        packed += PackString(v);
    }
  }
  return packed;
}

// The GUIDs are made anew for each object and kept beside the tree, so that a test can compare
// what was loaded with what was stored.
struct OldFile {
  TreeFixture tree;
  TGuid recordGuid = NewGuid();
  TGuid folderGuid = NewGuid();
  TGuid permissionGuid = NewGuid();
  TGuid subFieldGuid = NewGuid();
};

// The same content in the layout of the version: a root list with two extra fields, a record
// in the root, a folder (with its own list from 200) holding a second record.
OldFile MakeOldFile(uint16_t major) {
  OldFile file;
  TreeFixture& tree = file.tree;
  tree.rootFields = DefaultListFixture();
  tree.rootFields.sections = {"Main", "More"};
  // The swap makes the stored list differ from the default one: the title is in column 1 if the
  // stored list was read and in column 0 if the default was used.
  std::swap(tree.rootFields.fields[0].column, tree.rootFields.fields[1].column);
  for (FieldFixture& f : tree.rootFields.fields) {
    // In these majors the field is stored as 16 raw bytes, yet the tests expect it to be a string
    // field after loading.
    if (f.kind == kKindModifiedBy && major >= 180 && major <= 197) f.dataType = kDataTypeRaw16;
  }
  // Comes right after the ten default rows, at index 10, which the test relies on. Its section,
  // description, default value and GUID differ from what a reader would fill in, so each gate
  // shows.
  FieldFixture pin;
  pin.kind = kKindPassword;
  pin.id = 20;
  pin.name = "PIN";
  pin.column = 10;
  pin.group = 1;
  pin.order = 11;
  pin.description = "Card PIN";
  pin.defaultValue = "0000";
  pin.guid = NewGuid();
  // The last value of the root record: it reads as 99 only if every value before it was taken with
  // its right size.
  FieldFixture limit;
  limit.dataType = kDataTypeInteger;
  limit.id = 21;
  limit.name = "Limit";
  limit.column = 11;
  limit.guid = NewGuid();
  tree.rootFields.fields.push_back(pin);
  tree.rootFields.fields.push_back(limit);
  tree.sortColumn = 0;
  tree.sortDescending = true;
  // Records of files below 180 are laid out against the default list.
  const ListFixture rootEffective = major < 180 ? DefaultListFixture() : tree.rootFields;

  ItemFixture record;
  record.type = kItemTypeRecord;
  record.guid = file.recordGuid;
  record.icon = 5;
  record.inherits = false;
  record.permissions = {{file.permissionGuid, "IU", "D"}};
  // The value has to suit the data type set above: 16 raw bytes for majors 180 to 197, text
  // otherwise.
  const std::string modifiedBy = major >= 180 && major <= 197 ? kRawModifiedBy : "alice";
  // The map is the same for every version; below 180 the list has no fields 20 and 21, so PackFor
  // leaves these two values out.
  record.packed = PackFor(rootEffective, {{0, "Bank"},
                                          {1, "jdoe"},
                                          {8, "pw"},
                                          {7, "45000.5"},
                                          {9, modifiedBy},
                                          {20, "1234"},
                                          {21, "99"},
                                          {4, "notes"}});
  // Repeats the packed value of field 7 outside the packed values, which is what a reader without
  // the password gets. The fraction .5 is exact in a double, so the tests can compare with
  // equality.
  record.expiry = 45000.5;
  record.forms = {{"https://bank.example", {{"login", 1}, {"pwd", 8}}, "c2ln"}};
  record.files = {{NewGuid(), 10, 48, "a.txt", "first"}};
  record.oldExpire = 45000.5;
  record.oldCreated = 44000;
  record.oldModified = 44500.25;
  record.oldTexts = {"Bank", "jdoe", "pw", "https://bank", "notes", "acct"};
  tree.items.push_back(record);

  ItemFixture folder;
  folder.type = kItemTypeFolder;
  folder.guid = file.folderGuid;
  folder.name = "Sub";
  folder.icon = 7;
  ListFixture subList;
  // Ids 30 and 31 do not occur in the root list, so a value found under them can only come from
  // the folder's own list.
  FieldFixture name;
  name.id = 30;
  name.name = "Name";
  name.guid = file.subFieldGuid;
  name.predefinedValues = "a\r\nb";
  FieldFixture ends;
  ends.dataType = kDataTypeDate;
  ends.kind = kKindExpires;
  ends.id = 31;
  ends.name = "Ends";
  ends.column = 1;
  ends.order = 1;
  ends.guid = NewGuid();
  subList.fields = {name, ends};
  subList.sections = {"Only"};
  // Before 200 the folder gets no list of its own, and its record below is packed against the
  // root's list instead.
  if (major >= 200) folder.fields = subList;
  folder.sortColumn = 31;
  folder.sortDescending = true;
  ItemFixture inner;
  inner.type = kItemTypeRecord;
  inner.guid = NewGuid();
  // Must follow the list in effect for the folder: from 200 two values, a text and a date; before
  // that one value for each root field, with all but the title and the expiry empty or zero.
  inner.packed = major >= 200 ? PackFor(subList, {{30, "inner"}, {31, "46000"}})
                              : PackFor(rootEffective, {{0, "inner"}, {7, "46000"}});
  inner.expiry = 46000;
  // The same six places as in the root record; the empty texts keep the positions.
  inner.oldTexts = {"inner", "", "", "", "", ""};
  inner.oldExpire = 46000;
  // The record is copied into the folder, and the folder then into the tree, so each must be
  // complete before it is added.
  folder.children.push_back(inner);
  tree.items.push_back(folder);
  return file;
}

// The major alone is too coarse for some gates: 220 covers 22000 to 22004, which differ in what
// they store.
struct Version {
  uint16_t major;
  uint16_t version;
};

// Holds values on both sides of the gates, such as 150 and 151 for the record's GUID, 197 and 198
// for the raw "Modified by", or 22003 and 22004 for the field's GUID. Removing a row can leave a
// gate tested from one side only.
const std::vector<Version> kVersions = {
    {150, 15000}, {151, 15100}, {160, 16000}, {179, 17900}, {180, 18000}, {190, 19000},
    {196, 19600}, {197, 19700}, {198, 19800}, {199, 19900}, {200, 20000}, {201, 20100},
    {211, 21100}, {212, 21200}, {219, 21900}, {220, 22000}, {220, 22001}, {220, 22002},
    {220, 22003}, {220, 22004}, {230, 23000},
};

TEST_F(OldLayoutsTest, EveryOlderLayoutIsReadWithThePassword) {
  for (const Version& v : kVersions) {
    SCOPED_TRACE(testing::Message() << "version " << v.version);
    OldFile file = MakeOldFile(v.major);
    // The sort option is on for every version, so a sort column of -1 below comes from the version
    // and not from the option.
    auto base = LoadTree(WriteTreeFixture(file.tree, v.major, v.version), kPassword, v.major,
                         v.version, kOptionRememberSortOrder);
    TPwdFieldsList& root = *base->OwnFields();

    // The root list: the stored one from 180, the default list before.
    ASSERT_EQ(root.Count(), v.major >= 180 ? 12 : 10);
    TPwdField& title = *root.FindById(0);
    TPwdField& description = *root.FindById(4);
    TPwdField& modifiedBy = *root.FindByKind(kKindModifiedBy);
    EXPECT_EQ(modifiedBy.DataType(), kDataTypeString);
    EXPECT_EQ(title.ColumnIndex(), v.major >= 180 ? 1 : 0);
    EXPECT_EQ(description.GetGroup(), 1);
    EXPECT_EQ(description.Order(), 9);
    if (v.major >= 180) {
      TPwdField& pin = *root.FindById(20);
      EXPECT_EQ(pin.Name(), "PIN");
      EXPECT_EQ(pin.ColumnIndex(), 10);
      // Sections from 200; before, the default rows keep their place, others go first.
      EXPECT_EQ(pin.GetGroup(), v.major >= 200 ? 1 : 0);
      EXPECT_EQ(pin.Order(), v.major >= 200 ? 11 : 0);
      EXPECT_EQ(pin.Description(), v.major >= 200 ? "Card PIN" : "");
      EXPECT_EQ(pin.DefaultValue(), v.version >= 22001 ? "0000" : "");
      // Tested in both directions: before 22004 the GUID must differ from the fixture's, and the
      // next line requires that the field still has one.
      EXPECT_EQ(pin.Guid() == file.tree.rootFields.fields[10].guid, v.version >= 22004);
      EXPECT_FALSE(pin.Guid().IsNull());
    }
    const std::vector<std::string> sections = v.major >= 200
                                                  ? std::vector<std::string>{"Main", "More"}
                                                  : std::vector<std::string>{"General", "Advanced"};
    EXPECT_EQ(root.GroupNames(), sections);
    EXPECT_EQ(base->SortColumn(), v.version >= 22000 ? 0 : -1);
    // The largest id in the tree is 31, so the counter does not simply follow the ids in use.
    EXPECT_GE(base->LastFieldId(), 100);

    // The root record.
    ASSERT_EQ(base->GetItems()->Count(), 2);
    TPwdPassword* record = RecordAt(*base, 0);
    // Below 151 the stored GUID does not come back, but the record must still have one of its own.
    EXPECT_EQ(record->Guid() == file.recordGuid, v.major >= 151);
    EXPECT_FALSE(record->Guid().IsNull());
    EXPECT_EQ(record->Icon(), v.major >= 196 ? 5 : 1);
    // The fixture turns inheritance off; before 197 this is not carried and the record inherits.
    EXPECT_EQ(record->InheritsPermissions(), v.major < 197);
    if (v.major >= 197) {
      ASSERT_EQ(record->Permissions()->Count(), 1);
      EXPECT_EQ(record->Permissions()->GetItem(0)->Guid(), file.permissionGuid);
      EXPECT_EQ(record->Permissions()->GetItem(0)->DeniedRights(), "D");
    }
    EXPECT_EQ(Text(*record, 0), "Bank");
    EXPECT_EQ(Text(*record, 1), "jdoe");
    EXPECT_EQ(Text(*record, 8), "pw");
    EXPECT_EQ(Text(*record, 4), "notes");
    {
      // From major 197 the record's own list names only another user, so the session does not
      // see the record; its value is read past the rights check.
      TPwdField& expires = *record->GetFields()->FindById(7);
      TFieldBypass bypass(expires);
      EXPECT_EQ(expires.GetAsDateTime(), 45000.5);
    }
    if (v.major < 151) {
      EXPECT_EQ(Text(*record, 3), "https://bank");
      EXPECT_EQ(Text(*record, 2), "acct");
      EXPECT_EQ(record->GetFields()->FindById(5)->GetAsDateTime(), 44000.0);
      EXPECT_EQ(record->GetFields()->FindById(6)->GetAsDateTime(), 44500.25);
      // The separate values of the oldest layout have no place for "Modified by".
      EXPECT_EQ(Text(*record, 9), "");
    } else if (v.major >= 180 && v.major <= 197) {
      EXPECT_EQ(Text(*record, 9), kRawModifiedBy);  // 16 raw bytes read as 16 characters
    } else {
      // Covers majors 151 to 179, packed against the default list, and those from 198, where the
      // field is stored as text.
      EXPECT_EQ(Text(*record, 9), "alice");
    }
    if (v.major >= 180) {
      EXPECT_EQ(Text(*record, 20), "1234");  // after "Modified by": still in place
      EXPECT_EQ(Text(*record, 21), "99");
    }
    EXPECT_EQ(record->AutoFill().Count(), v.major >= 201 ? 1 : 0);
    if (v.major >= 201) {
      EXPECT_EQ(record->AutoFill().GetItem(0).Url, "https://bank.example");
      EXPECT_EQ(record->AutoFill().GetItem(0).Bindings.size(), 2u);
      EXPECT_EQ(record->AutoFill().GetItem(0).Signature, v.version >= 22002 ? "c2ln" : "");
    }
    // The list of files may be null, so that is tested before the count.
    EXPECT_EQ(record->Files() != nullptr && record->Files()->Count() == 1, v.major >= 212);

    // The folder and its record.
    TPwdFolder* folder = FolderAt(*base, 1);
    EXPECT_EQ(folder->Name(), "Sub");
    EXPECT_EQ(folder->Icon(), v.major >= 196 ? 7 : 0);
    EXPECT_EQ(folder->HasOwnFields(), v.major >= 200);
    EXPECT_EQ(folder->SortColumn(), v.version >= 22000 ? 31 : -1);
    EXPECT_EQ(folder->SortDescending(), v.version >= 22000);
    TPwdPassword* inner = RecordAt(*folder, 0);
    if (v.major >= 200) {
      EXPECT_EQ(TextByName(*inner, "Name"), "inner");
      EXPECT_EQ(inner->GetFields()->FindById(31)->GetAsDateTime(), 46000.0);
      EXPECT_EQ(folder->OwnFields()->FindById(30)->PredefinedValues(),
                v.version >= 22001 ? "a\r\nb" : "");
      EXPECT_EQ(folder->OwnFields()->GroupNames(), std::vector<std::string>{"Only"});
    } else {
      EXPECT_EQ(Text(*inner, 0), "inner");
      EXPECT_EQ(inner->GetFields()->FindById(7)->GetAsDateTime(), 46000.0);
    }

    // Whatever was read is written in the current layout and reads the same.
    auto again = LoadTree(SaveTree(*base), kPassword, kPwdBaseVersionMajor, kPwdBaseVersion,
                          kOptionRememberSortOrder);
    EXPECT_EQ(Text(*RecordAt(*again, 0), 9), Text(*record, 9));
    EXPECT_EQ(TextByName(*RecordAt(*FolderAt(*again, 1), 0), v.major >= 200 ? "Name" : "Title"),
              "inner");
  }
}

TEST_F(OldLayoutsTest, OlderFilesWithoutThePasswordGiveTheirPlainPart) {
  for (const Version& v : kVersions) {
    SCOPED_TRACE(testing::Message() << "version " << v.version);
    OldFile file = MakeOldFile(v.major);
    auto base = LoadTree(WriteTreeFixture(file.tree, v.major, v.version), "", v.major, v.version,
                         kOptionRememberSortOrder);
    TPwdFieldsList& root = *base->OwnFields();
    ASSERT_EQ(root.Count(), v.major >= 180 ? 12 : 10);
    EXPECT_EQ(root.FindByKind(kKindModifiedBy)->DataType(), kDataTypeString);
    ASSERT_EQ(base->GetItems()->Count(), 2);
    TPwdPassword* record = RecordAt(*base, 0);
    // The expiry date lies in the plain section; encrypted values are empty.
    EXPECT_EQ(record->GetFields()->FindByKind(kKindExpires)->GetAsDateTime(), 45000.5);
    EXPECT_EQ(Text(*record, 8), "");
    EXPECT_EQ(Text(*record, 9), "");
    // From 151 the GUID cannot be had without the password and stays null; below 151 the record
    // has one even so.
    EXPECT_EQ(record->Guid().IsNull(), v.major >= 151);
    EXPECT_EQ(record->AutoFill().Count(), v.major >= 201 ? 1 : 0);
    TPwdFolder* folder = FolderAt(*base, 1);
    EXPECT_EQ(folder->HasOwnFields(), v.major >= 200);
    TPwdPassword* inner = RecordAt(*folder, 0);
    // Looked up by kind because the id depends on the version: 31 in the folder's own list from
    // 200, 7 in the root's list before.
    EXPECT_EQ(inner->GetFields()->FindByKind(kKindExpires)->GetAsDateTime(), 46000.0);
  }
}

TEST_F(OldLayoutsTest, AFieldOfADefaultRowTakesItsSectionInFilesBefore200) {
  // The first and the last major that store the list but not yet its sections.
  for (const uint16_t major : {180, 199}) {
    TreeFixture tree;
    FieldFixture byDefaultId;  // the id of "Expire on": group 1, order 8
    byDefaultId.dataType = kDataTypeDate;
    byDefaultId.id = 7;
    // Neither the name nor the kind is that of the default row, so only the id can lead to its
    // section and order.
    byDefaultId.name = "Valid until";
    FieldFixture other;
    other.id = 50;
    other.name = "Other";
    other.column = 1;
    tree.rootFields.fields = {byDefaultId, other};
    auto base = LoadTree(WriteTreeFixture(tree, major, major * 100), kPassword, major, major * 100);
    TPwdFieldsList& list = *base->OwnFields();
    EXPECT_EQ(list.GetItem(0)->GetGroup(), 1);
    EXPECT_EQ(list.GetItem(0)->Order(), 8);
    EXPECT_EQ(list.GetItem(1)->GetGroup(), 0);
    EXPECT_EQ(list.GetItem(1)->Order(), 0);
    // The fixture names no sections; the two come from the defaults.
    EXPECT_EQ(list.GroupNames().size(), 2u);
    EXPECT_EQ(base->LastFieldId(), 100);
  }
}

// Writes the inputs of the fuzz target of the tree readers (one per version, read with and
// without the password) into the folder named by PELORIN_FUZZ_SEED_DIR. Run by hand:
//   test_database --gtest_also_run_disabled_tests --gtest_filter='*WriteFuzzSeeds'
TEST_F(OldLayoutsTest, DISABLED_WriteFuzzSeeds) {
  const char* dir = std::getenv("PELORIN_FUZZ_SEED_DIR");
  // An unset variable gives null, which must not reach the string built for the file name below.
  ASSERT_NE(dir, nullptr);
  for (const Version& v : kVersions) {
    const auto [plain, encrypted] =
        SplitSequences(WriteTreeFixture(MakeOldFile(v.major).tree, v.major, v.version));
    for (const uint8_t flags : {1, 2}) {
      std::string input;
      input += PackRaw(&v.major, 2) + PackRaw(&v.version, 2);
      // Bit 1 is set in both inputs and bit 0 tells whether the password is used: 1 gives 3, 2
      // stays 2.
      input.push_back(static_cast<char>(flags | 2));
      // The size of the plain part goes first, so a reader can tell where it ends; the encrypted
      // part runs to the end of the input.
      input += PackU32(static_cast<uint32_t>(plain.size())) + plain + encrypted;
      // Named by the full version, since major 220 occurs five times and its files would overwrite
      // each other.
      const std::string name = std::string(dir) + "/v" + std::to_string(v.version) +
                               (flags & 1 ? "_password" : "_plain");
      FILE* f = std::fopen(name.c_str(), "wb");
      ASSERT_NE(f, nullptr);
      std::fwrite(input.data(), 1, input.size(), f);
      std::fclose(f);
    }
  }
}

}  // namespace
}  // namespace pelorin
