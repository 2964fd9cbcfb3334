// Records: typed values and their display texts, the packed protected layout, completion of
// missing and cut-short values, change detection, copying between field lists.
#include <cmath>
#include <cstring>

#include "database/attachments/record_attachments.h"
#include "database/items/auto_fill_data.h"
#include "database/support/layout_writer.h"
#include "database/support/model_test_support.h"

namespace pelorin {
namespace {

using namespace model_testing;

class RecordsTest : public ModelTest {};

TPwdField* Field(TPwdPassword& record, const std::string& name) {
  return record.GetFields()->FindByName(name);
}

// A folder with one field of every data type.
TPwdFolder* TypedFolder(TPwdBase& base) {
  TPwdFolder* folder = AddFolder(base, "Typed");
  folder->CreateOwnFields(0);
  TPwdFieldsList& list = *folder->OwnFields();
  list.AddNew("Text", kDataTypeString, -1, kKindRegular);
  list.AddNew("Date", kDataTypeDate, -1, kKindRegular);
  list.AddNew("Integer", kDataTypeInteger, -1, kKindRegular);
  list.AddNew("Float", kDataTypeFloat, -1, kKindRegular);
  list.AddNew("Check", kDataTypeCheckbox, -1, kKindRegular);
  list.AddNew("Raw", kDataTypeRaw16, -1, kKindRegular);
  return folder;
}

TEST_F(RecordsTest, TypedValuesAndTheirTexts) {
  struct Case {
    const char* field;
    std::string text;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"Text", "", ""},
      {"Text", "Grüße, 日本, 🔑", "Grüße, 日本, 🔑"},
      {"Date", "", ""},
      {"Date", "29/02/2024", "29/02/2024"},
      {"Date", "29/02/2024 23:59:58", "29/02/2024 23:59:58"},
      {"Date", "1/2/03 7:05 PM", "01/02/2003 19:05:00"},
      {"Integer", "12abc", "12"},
      {"Integer", "-7", "-7"},
      {"Integer", "abc", "0"},
      {"Integer", "99999999999", "2147483647"},
      {"Float", "1.25", "1.25"},
      {"Float", " -3e2 ", "-300"},
      {"Float", "0.1", "0.1"},
      {"Check", "1", "+"},
      {"Check", "0", ""},
      {"Check", "", ""},
      {"Check", "-3x", "+"},
  };
  auto base = NewOpenBase();
  TPwdFolder* folder = TypedFolder(*base);
  auto* record =
      static_cast<TPwdPassword*>(folder->GetItems()->AddNew(kItemTypeRecord, false, nullptr));
  for (const Case& c : cases) {
    Field(*record, c.field)->SetAsText(c.text);
    EXPECT_EQ(Field(*record, c.field)->GetDisplayText(), c.shown) << c.field << " " << c.text;
  }
  Field(*record, "Integer")->SetAsInteger(-5);
  EXPECT_EQ(Field(*record, "Integer")->GetAsInteger(), -5);
  Field(*record, "Float")->SetAsFloat(0.5);
  EXPECT_EQ(Field(*record, "Float")->GetAsFloat(), 0.5);
  Field(*record, "Check")->SetAsBoolean(true);
  EXPECT_TRUE(Field(*record, "Check")->GetAsBoolean());
  Field(*record, "Date")->SetAsDateTime(45000.5);
  EXPECT_EQ(Field(*record, "Date")->GetAsDateTime(), 45000.5);
  // A fixed-size value keeps its size.
  Field(*record, "Raw")->SetAsText("0123456789abcdefXYZ");
  EXPECT_EQ(std::string(Field(*record, "Raw")->GetValueText().view()), "0123456789abcdef");
  Field(*record, "Raw")->SetAsText("short");
  EXPECT_EQ(Field(*record, "Raw")->GetValueText().size(), 16u);

  // Texts that do not parse leave the value and raise a conversion error without the text.
  Field(*record, "Float")->SetAsText("2.5");
  for (const char* bad : {"2,5", "", "1e", "secret-text"}) {
    try {
      Field(*record, "Float")->SetAsText(bad);
      FAIL() << bad;
    } catch (const EConvertError& e) {
      EXPECT_EQ(std::string(e.what()).find(bad[0] ? bad : "\x01"), std::string::npos);
    }
  }
  EXPECT_THROW(Field(*record, "Date")->SetAsText("31/02/2024"), EConvertError);
  EXPECT_EQ(Field(*record, "Float")->GetAsFloat(), 2.5);
  record->Post();
}

TEST_F(RecordsTest, ValuesStayEncryptedInMemoryOneByOne) {
  auto base = NewOpenBase();
  TPwdPassword* record = AddRecord(*base, {{0, "visible title"}, {8, "hunter2hunter2"}});
  SecureBuffer packed = record->GetPackedValues();
  const std::string bytes(packed.view());
  EXPECT_EQ(bytes.find("hunter2"), std::string::npos);
  EXPECT_EQ(bytes.find("visible"), std::string::npos);
  // The length prefixes are in clear: the title's value follows its prefix.
  uint32_t length = 0;
  std::memcpy(&length, bytes.data() + record->Offsets()[0], 4);
  EXPECT_EQ(length, 13u);
  EXPECT_EQ(Text(*record, 8), "hunter2hunter2");
}

// Loading lays the values of all records out in clear and protects them together at the end
// of the tree: afterwards no record holds a value in clear, and every value reads back, in a
// folder with its own list (a value of every fixed size) as in the default one.
TEST_F(RecordsTest, LoadedRecordsKeepEveryValueEncrypted) {
  auto base = NewOpenBase();
  TPwdFolder* typed = TypedFolder(*base);
  constexpr int kRecords = 150;  // far more values than one batch of the memory cipher
  for (int i = 0; i < kRecords; ++i) {
    const std::string n = std::to_string(i);
    AddRecord(*base, {{0, "title-" + n}, {8, "secret-" + n + std::string(i % 90, 'x')}});
    TPwdPassword* record = AddRecord(*typed, {});
    record->Edit();
    Field(*record, "Text")->SetAsText("typed-" + n);
    Field(*record, "Integer")->SetAsInteger(i * 7);
    Field(*record, "Check")->SetAsBoolean(i % 2 == 1);
    record->Post();
  }
  auto loaded = LoadTree(SaveTree(*base), kPassword);
  TPwdFolder* loadedTyped = FolderAt(*loaded, 0);
  for (int i = 0; i < kRecords; ++i) {
    SCOPED_TRACE(i);
    const std::string n = std::to_string(i);
    TPwdPassword& plainRecord = *RecordAt(*loaded, i + 1);  // after the folder
    TPwdPassword& typedRecord = *RecordAt(*loadedTyped, i);
    for (TPwdPassword* record : {&plainRecord, &typedRecord}) {
      const SecureBuffer packed = record->GetPackedValues();
      const std::string bytes(packed.view());
      EXPECT_EQ(bytes.find("secret-"), std::string::npos);
      EXPECT_EQ(bytes.find("title-"), std::string::npos);
      EXPECT_EQ(bytes.find("typed-"), std::string::npos);
    }
    EXPECT_EQ(Text(plainRecord, 0), "title-" + n);
    EXPECT_EQ(Text(plainRecord, 8), "secret-" + n + std::string(i % 90, 'x'));
    EXPECT_EQ(Field(typedRecord, "Text")->GetDisplayText(), "typed-" + n);
    EXPECT_EQ(Field(typedRecord, "Integer")->GetAsInteger(), i * 7);
    EXPECT_EQ(Field(typedRecord, "Check")->GetAsBoolean(), i % 2 == 1);
  }
}

TEST_F(RecordsTest, WritingTheSameValueAgainIsNoChange) {
  auto base = NewOpenBase();
  TPwdPassword* record = AddRecord(*base, {{0, "same"}, {7, "01/01/2030"}});
  base->SetModified(false);
  const int32_t log = base->ChangesLog().Count();
  record->Edit();
  record->GetFields()->FindById(0)->SetAsText("same");
  record->GetFields()->FindById(7)->SetAsText("01/01/2030");
  EXPECT_TRUE(record->TransactionGuid().IsNull());
  record->Post();
  EXPECT_FALSE(base->Modified());
  EXPECT_EQ(base->ChangesLog().Count(), log);
  // A real change is one record with the old and new display texts.
  SetText(*record, 7, "02/01/2030");
  ASSERT_EQ(base->ChangesLog().Count(), log + 1);
  EXPECT_EQ(OldValue(base->ChangesLog().GetItem(log)), "01/01/2030");
  EXPECT_EQ(NewValue(base->ChangesLog().GetItem(log)), "02/01/2030");
  EXPECT_TRUE(base->Modified());
}

TEST_F(RecordsTest, ShortAndCutValuesAreCompletedWithZeroBytes) {
  auto base = NewOpenBase();
  TPwdFolder* folder = TypedFolder(*base);
  TPwdPassword* record = AddRecord(*folder, {});
  record->Edit();
  Field(*record, "Text")->SetAsText("abcdef");
  Field(*record, "Date")->SetAsDateTime(1234.5);
  const SecureBuffer full = record->GetPackedValues();
  struct Case {
    size_t keep;
    std::string text;
    bool dateKept;
  };
  // Text value: prefix (4) + 6 bytes; then the date (8).
  const std::vector<Case> cases = {
      {0, "", false},        {2, "", false},        {4, "", false},       {7, "abc", false},
      {10, "abcdef", false}, {14, "abcdef", false}, {18, "abcdef", true},
  };
  for (const Case& c : cases) {
    record->SetPackedValues(std::span<const uint8_t>(full.data(), std::min(c.keep, full.size())));
    EXPECT_EQ(Field(*record, "Text")->GetDisplayText(), c.text) << c.keep;
    EXPECT_EQ(Field(*record, "Date")->GetAsDateTime() == 1234.5, c.dateKept) << c.keep;
    EXPECT_EQ(Field(*record, "Integer")->GetAsInteger(), 0);
    EXPECT_EQ(Field(*record, "Raw")->GetValueText().size(), 16u);
  }
  // A length that runs past the end is cut to what is there.
  SecureBuffer damaged = full.Clone();
  const uint32_t huge = 0xFFFFFFFF;
  std::memcpy(damaged.data(), &huge, 4);
  record->SetPackedValues(damaged.span());
  EXPECT_EQ(Field(*record, "Text")->GetValueText().size(), full.size() - 4);
  record->Post();
}

TEST_F(RecordsTest, ARecordCopiedIntoTheSameListTakesThePackedValues) {
  auto base = NewOpenBase();
  TPwdPassword* source = AddRecord(*base, {{0, "title"}, {8, "pw"}, {4, "line 1\nline 2"}});
  source->GetFiles().AddNew(true).Name = "notes.txt";
  source->AutoFill().Add().Url = "https://example.org/login";
  TPwdFolder* folder = AddFolder(*base, "Copies");
  auto* copy =
      static_cast<TPwdPassword*>(folder->GetItems()->AddNew(kItemTypeRecord, false, nullptr));
  copy->Assign(*source);
  copy->Post();
  EXPECT_EQ(std::string(copy->GetPackedValues().view()),
            std::string(source->GetPackedValues().view()));
  EXPECT_EQ(Text(*copy, 8), "pw");
  ASSERT_NE(copy->Files(), nullptr);
  EXPECT_EQ(copy->Files()->GetItem(0).Name, "notes.txt");
  // Both records have parents: the attachment gets a new GUID.
  EXPECT_NE(copy->Files()->GetItem(0).Guid, source->Files()->GetItem(0).Guid);
  EXPECT_EQ(copy->AutoFill().GetItem(0).Url, "https://example.org/login");
  // The undo copy (no parent) keeps the attachment's GUID.
  TPwdItem* undo = base->UndoList().GetItem(base->UndoList().Count() - 1);
  ASSERT_NE(static_cast<TPwdPassword*>(undo)->Files(), nullptr);
  EXPECT_EQ(static_cast<TPwdPassword*>(undo)->Files()->GetItem(0).Guid,
            copy->Files()->GetItem(0).Guid);
}

TEST_F(RecordsTest, ACopyIntoAnotherListMatchesFieldsByNameThenPosition) {
  auto base = NewOpenBase();
  TPwdPassword* source = AddRecord(*base, {{0, "My bank"},
                                           {1, "jdoe"},
                                           {2, "12-34"},
                                           {3, "https://bank"},
                                           {8, "pw"},
                                           {4, "notes"},
                                           {7, "31/12/2030"}});
  TPwdFolder* target = AddFolder(*base, "Target");
  target->CreateOwnFields(0);
  TPwdFieldsList& list = *target->OwnFields();
  // Another order; "User name" is called "Login" here; "Account" is an integer.
  list.AddNew("Notes", kDataTypeString, -1, kKindMultiline);
  list.AddNew("Secret", kDataTypeString, -1, kKindPassword);
  list.AddNew("Title", kDataTypeString, -1, kKindRegular);
  list.AddNew("Account", kDataTypeInteger, -1, kKindRegular);
  list.AddNew("Ends", kDataTypeDate, -1, kKindExpires);
  list.AddNew("Login", kDataTypeString, -1, kKindRegular);
  list.AddNew("Link", kDataTypeString, -1, kKindUrl);

  auto* copy =
      static_cast<TPwdPassword*>(target->GetItems()->AddNew(kItemTypeRecord, false, nullptr));
  copy->Assign(*source);
  copy->Post();
  EXPECT_EQ(TextByName(*copy, "Title"), "My bank");      // by name
  EXPECT_EQ(TextByName(*copy, "Account"), "12");         // by name, converted
  EXPECT_EQ(TextByName(*copy, "Ends"), "31/12/2030");    // system kind
  EXPECT_EQ(TextByName(*copy, "Secret"), "pw");          // same kind
  EXPECT_EQ(TextByName(*copy, "Link"), "https://bank");  // same kind
  EXPECT_EQ(TextByName(*copy, "Notes"), "notes");        // same kind (multiline)
  EXPECT_EQ(TextByName(*copy, "Login"), "jdoe");         // by position among the rest
}

TEST_F(RecordsTest, ARecordLogsItsAttachmentsWithTheirGuids) {
  auto base = NewOpenBase();
  auto* record =
      static_cast<TPwdPassword*>(base->GetItems()->AddNew(kItemTypeRecord, false, nullptr));
  TPwdFileAttach& file = record->GetFiles().AddNew(true);
  file.Name = "key.pem";
  record->Post();
  ASSERT_EQ(base->ChangesLog().Count(), 1);
  EXPECT_EQ(base->ChangesLog().GetItem(0).FieldId, kChangeAttachment);
  EXPECT_EQ(NewValue(base->ChangesLog().GetItem(0)), "key.pem");
  EXPECT_EQ(base->ChangesLog().GetItem(0).ObjectGuid, file.Guid);
}

}  // namespace
}  // namespace pelorin
