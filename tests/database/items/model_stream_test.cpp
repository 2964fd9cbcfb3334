// Writing and reading the item tree, its field lists and its records through the container,
// with and without the password.
#include <sstream>

#include "database/attachments/record_attachments.h"
#include "database/items/auto_fill_data.h"
#include "database/support/model_test_support.h"
#include "database/users/permissions.h"

namespace pelorin {
namespace {

using namespace model_testing;

// Each round trip builds a tree, turns it into bytes with SaveTree, reads them with LoadTree and
// compares text dumps of both sides. DumpFields, DumpItem and Dump flatten a tree into one string,
// so a property missing from the dump is not compared. RichTree supplies the shared content, and
// later tests address its items by position, so adding or moving an item there shifts their
// indexes. Reads without the password are checked member by member, because names, GUIDs and most
// values are then empty.
class ModelStreamTest : public ModelTest {};

// Fields are written in list order with their GUIDs, so a reordered list or a field that got a new
// GUID on reading makes the dumps differ.
void DumpFields(std::ostringstream& out, TPwdFieldsList& list) {
  out << " fields[";
  for (const auto& f : list.Fields()) {
    out << "(" << int(f->DataType()) << "," << int(f->Kind()) << "," << f->Id() << "," << f->Name()
        << "," << f->ColumnIndex() << "," << f->Visible() << "," << f->Width() << ","
        << int(f->GetGroup()) << "," << f->Description() << "," << f->Order() << ","
        << f->WidthChars() << "," << f->DefaultValue() << "," << f->PredefinedValues() << ","
        << GuidToString(f->Guid()) << ")";
  }
  out << "] sections[";
  for (const std::string& name : list.GroupNames()) out << name << ";";
  out << "]";
}

// Walks depth first in stored child order, so a swapped pair of children shows as a difference.
void DumpItem(std::ostringstream& out, TPwdItem& item, int depth, bool sort) {
  // The database's own GUID is not part of the tree.
  out << std::string(static_cast<size_t>(depth) * 2, ' ') << (item.IsFolder() ? "F " : "R ")
      << (depth > 0 ? GuidToString(item.Guid()) : "") << " icon " << item.Icon();
  // A null list prints nothing while an empty one prints " perms[]", which keeps inherited and own
  // empty permissions apart.
  if (item.Permissions() != nullptr) {
    out << " perms[";
    for (int32_t i = 0; i < item.Permissions()->Count(); ++i) {
      const TPwdPermission& p = *item.Permissions()->GetItem(i);
      out << GuidToString(p.Guid()) << ":" << p.Rights() << "/" << p.DeniedRights() << ";";
    }
    out << "]";
  }
  if (item.IsFolder()) {
    auto& folder = static_cast<TPwdFolder&>(item);
    out << " '" << folder.Name() << "'";
    // Left out when the other tree was read without the sort option and no longer has these
    // settings.
    if (sort) out << " sort " << folder.SortColumn() << "/" << folder.SortDescending();
    if (folder.HasOwnFields()) DumpFields(out, *folder.OwnFields());
    out << "\n";
    for (TPwdItem* child : folder.GetItems()->Items()) DumpItem(out, *child, depth + 1, sort);
    // A folder must not reach the cast to TPwdPassword below.
    return;
  }
  auto& record = static_cast<TPwdPassword&>(item);
  TPwdFieldsList* list = record.GetFields();
  for (const auto& f : list->Fields()) {
    // Values over 40 bytes shrink to their first 20 bytes plus the length: the 100000-byte text in
    // RichTree prints as 20 times x, then "...100000". Two long values therefore compare equal
    // when their start and size agree.
    const std::string text = Text(record, f->Id());
    out << " [" << f->Name() << "="
        << (text.size() > 40 ? text.substr(0, 20) + "..." + std::to_string(text.size()) : text)
        << "]";
  }
  for (int32_t i = 0; i < record.AutoFill().Count(); ++i) {
    const TAutoFillFieldsList& form = record.AutoFill().GetItem(i);
    out << " form " << form.Url << " sig " << form.Signature;
    for (const TAutoFillField& b : form.Bindings) out << " " << b.FormFieldName << ">" << b.FieldId;
  }
  // Unlike permissions, a null list and an empty one look the same here.
  if (record.Files() != nullptr) {
    for (int32_t i = 0; i < record.Files()->Count(); ++i) {
      const TPwdFileAttach& f = record.Files()->GetItem(i);
      out << " file " << GuidToString(f.Guid) << " " << f.Size << "/" << f.StoredSize << " "
          << f.Name << " (" << f.Description << ")";
    }
  }
  out << "\n";
}

std::string Dump(TPwdBase& base, bool sort = true) {
  std::ostringstream out;
  DumpFields(out, *base.OwnFields());
  out << "\n";
  DumpItem(out, base, 0, sort);
  return out.str();
}

// A tree with nested folders, own and inherited lists, every data type and kind, empty, long
// and non-ASCII values, permissions, icons, stored forms, attachments and sort settings.
std::unique_ptr<TPwdBase> RichTree() {
  auto base = NewOpenBase();
  base->SetStoredSortOrder(5, true);
  const TGuid iconGuid = NewGuid();
  base->Icons().Add("a", "b", &iconGuid);
  // These values feed the check without the password too: the date in field 7 is still readable
  // there, while field 8 comes back empty.
  TPwdPassword* first = AddRecord(*base, {{0, "Root record"},
                                          {1, "root"},
                                          {8, "p@ss wörd"},
                                          {3, "https://example.org"},
                                          {7, "31/12/2030 12:00:00"},
                                          {4, "two\r\nlines"},
                                          {5, "01/01/2020"},
                                          {9, "admin"}});
  // SetIcon throws outside an edit, so the change sits between Edit and Post.
  first->Edit();
  first->SetIcon(kFirstCustomIcon);
  first->Post();

  TPwdFolder* mail = AddFolder(*base, "Mail ✉");
  mail->Edit();
  mail->SetInheritPermissions(false);
  mail->Permissions()->AddNew(NewGuid(), "IUD", "V");
  // A null GUID with empty rights is still an entry of its own, so the list must come back with
  // two.
  mail->Permissions()->AddNew(TGuid{}, "", "");
  // Column 0 is a real setting, distinct from the -1 that a read without the sort option leaves.
  mail->SetStoredSortOrder(0, false);
  mail->Post();
  AddRecord(*mail, {{0, ""}, {1, "日本語のユーザー"}});

  TPwdFolder* work = AddFolder(*mail, "Work");
  work->CreateOwnFields(2);
  TPwdFieldsList& list = *work->OwnFields();
  list.SetGroupName(2, "Custom");
  TPwdField* count = list.AddNew("Count", kDataTypeInteger, -1, kKindRegular);
  count->SetDefaultValue("-12");
  count->SetGroup(2);
  count->SetDescription("How many");
  TPwdField* when = list.AddNew("When", kDataTypeDate, -1, kKindRegular);
  when->SetDefaultValue("01/06/2024 08:00:00");
  TPwdField* ratio = list.AddNew("Ratio", kDataTypeFloat, -1, kKindRegular);
  // 0.125 is 1/8 and exact in binary, so it comes back without rounding; the record's own -1.5E-7
  // is not exact.
  ratio->SetDefaultValue("0.125");
  list.AddNew("Done", kDataTypeCheckbox, -1, kKindRegular);
  TPwdField* choice = list.AddNew("Choice", kDataTypeString, -1, kKindPredefined);
  choice->SetPredefinedValues("red\r\ngreen\r\nblue");
  list.AddNew("PIN", kDataTypeString, -1, kKindPassword)->SetVisible(false);
  list.AddNew("Home", kDataTypeString, -1, kKindUrl)->SetWidth(222);
  list.AddNew("Memo", kDataTypeString, -1, kKindMultiline)->SetWidthChars(33);
  // Gives the first field the last column without moving it in the list, so column order and list
  // order differ and both have to survive.
  list.GetItem(0)->SetColumnIndex(list.Count() - 1);

  const std::string longText(100000, 'x');
  TPwdPassword* typed = AddRecord(*work, {{-2, "Typed"}, {-3, longText}, {-9, "01/02/2003"}});
  typed->Edit();
  // Call it only between Edit and Post, and with a name the list has, as the result of FindByName
  // is used unchecked. The values sit at edges: -2147483648 is the smallest 32-bit integer and
  // 29/02/2024 a leap day. The Memo text passes its length, 4 + 1 + 3 = 8, because a plain C
  // string would end at the zero byte and leave "with".
  auto set = [&](const char* name, const std::string& text) {
    typed->GetFields()->FindByName(name)->SetAsText(text);
  };
  set("Count", "-2147483648");
  set("When", "29/02/2024 06:07:08");
  set("Ratio", "-1.5E-7");
  set("Done", "1");
  set("Choice", "green");
  set("PIN", "0000");
  set("Home", "http://ünïcode.example/ä?q=1");
  set("Memo", std::string("with\0nul", 8));
  TAutoFillFieldsList& form = typed->AutoFill().Add();
  form.Url = "https://login.example/";
  form.Signature = "c2lnbmF0dXJl";
  form.Bindings = {TAutoFillField{-3, "user"}, TAutoFillField{12, "pass"}};
  TPwdFileAttach& file = typed->GetFiles().AddNew(true);
  file.Name = "scan.pdf";
  file.Description = "Scan";
  // The two sizes differ, so reading them in the wrong order would print 1300/1234 instead of
  // 1234/1300.
  file.Size = 1234;
  file.StoredSize = 1300;
  typed->Post();

  TPwdFolder* deep = AddFolder(*work, "Deep");
  // Deep gets no list of its own, so ids -2 and 15 are resolved through Work's list.
  AddRecord(*deep, {{-2, "inherits Work's list"}, {15, "000"}});
  AddFolder(*deep, "Empty");

  // A folder whose list has no expiry field: its records write no plain date.
  TPwdFolder* plain = AddFolder(*base, "No expiry");
  plain->CreateOwnFields(0);
  plain->OwnFields()->AddNew("Only", kDataTypeString, -1, kKindRegular);
  // The field was added with -1 as its id, so the record asks the field for the id it really has.
  AddRecord(*plain, {{plain->OwnFields()->GetItem(0)->Id(), "only"}});
  AddRecord(*base, {{0, "Last"}, {7, "15/08/2031"}});
  return base;
}

TEST_F(ModelStreamTest, ATreeComesBackAsItWasWritten) {
  auto base = RichTree();
  // The save derives the form's signature (the session sees every bound value): what it wrote.
  const std::string bytes = SaveTree(*base);
  // Dump only after SaveTree: the save may replace the signature set in RichTree, and an earlier
  // dump would then not match the loaded tree.
  const std::string expected = Dump(*base);
  auto loaded =
      LoadTree(bytes, kPassword, kPwdBaseVersionMajor, kPwdBaseVersion, kOptionRememberSortOrder);
  EXPECT_EQ(Dump(*loaded), expected);
  EXPECT_EQ(loaded->AllRecords().Count(), base->AllRecords().Count());
  EXPECT_FALSE(loaded->Modified());
  EXPECT_EQ(loaded->LastFieldId(), 100);  // every load starts the counter at 100
  // Written again, it reads the same again.
  auto again = LoadTree(SaveTree(*loaded), kPassword, kPwdBaseVersionMajor, kPwdBaseVersion,
                        kOptionRememberSortOrder);
  // The second pass saves the loaded tree, so it also fails if reading dropped something that
  // writing needs.
  EXPECT_EQ(Dump(*again), expected);
  // Without the option, the stored sort settings are dropped on reading.
  auto unsorted = LoadTree(bytes, kPassword);
  // Sort settings are left out on both sides, since only the original still has them; the checks
  // below cover them.
  EXPECT_EQ(Dump(*unsorted, false), Dump(*base, false));
  EXPECT_EQ(unsorted->SortColumn(), -1);
  EXPECT_FALSE(unsorted->SortDescending());
  // Item 0 is the root record, so folder 1 is the mail folder, which was saved with column 0.
  EXPECT_EQ(FolderAt(*unsorted, 1)->SortColumn(), -1);
}

// Reading without the password gives a closed database, not the exception that a wrong password
// raises.
TEST_F(ModelStreamTest, WithoutThePasswordThePlainPartIsRead) {
  auto base = RichTree();
  auto loaded = LoadTree(SaveTree(*base), "");
  EXPECT_FALSE(loaded->IsOpen());
  // Field definitions: types, kinds, ids and columns are plain; names are not.
  const TPwdFieldsList& root = *loaded->OwnFields();
  // Must stop the test on a mismatch, as the loop uses one index for both lists.
  ASSERT_EQ(root.Count(), base->OwnFields()->Count());
  for (int32_t i = 0; i < root.Count(); ++i) {
    const TPwdField& got = *root.GetItem(i);
    const TPwdField& want = *base->OwnFields()->GetItem(i);
    EXPECT_EQ(got.DataType(), want.DataType());
    EXPECT_EQ(got.Kind(), want.Kind());
    EXPECT_EQ(got.Id(), want.Id());
    EXPECT_EQ(got.ColumnIndex(), want.ColumnIndex());
    EXPECT_EQ(got.Width(), want.Width());
    EXPECT_EQ(got.Name(), "");
    EXPECT_TRUE(got.Guid().IsNull());
  }
  EXPECT_TRUE(root.GroupNames().empty());
  // The tree's shape is plain; names, GUIDs and icons are not.
  ASSERT_EQ(loaded->GetItems()->Count(), base->GetItems()->Count());
  // Names are empty here, so items are found by position: record 0, mail folder 1, the folder
  // without expiry 2, last record 3.
  TPwdFolder* mail = FolderAt(*loaded, 1);
  EXPECT_EQ(mail->Name(), "");
  EXPECT_TRUE(mail->Guid().IsNull());
  TPwdFolder* work = FolderAt(*mail, 1);
  ASSERT_TRUE(work->HasOwnFields());
  // CreateOwnFields(2) gives ten fields and RichTree adds eight, which makes 18 with Memo at index
  // 17.
  EXPECT_EQ(work->OwnFields()->Count(), 18);
  EXPECT_EQ(work->OwnFields()->GetItem(17)->Kind(), kKindMultiline);
  TPwdPassword* typed = RecordAt(*work, 0);
  EXPECT_EQ(TextByName(*typed, ""), "");
  EXPECT_EQ(typed->Icon(), 0);
  // Every item reads its inherits byte as 0: an own, empty permissions list.
  ASSERT_NE(typed->Permissions(), nullptr);
  EXPECT_EQ(typed->Permissions()->Count(), 0);
  // The mail folder was saved with two entries, so 0 shows they were not read.
  EXPECT_EQ(mail->Permissions()->Count(), 0);
  // The stored forms are plain; the attachments are not.
  ASSERT_EQ(typed->AutoFill().Count(), 1);
  EXPECT_EQ(typed->AutoFill().GetItem(0).Url, "https://login.example/");
  EXPECT_EQ(typed->AutoFill().GetItem(0).Bindings.size(), 2u);
  EXPECT_EQ(typed->Files(), nullptr);
  // Values are empty except the expiry dates, which the plain section carries.
  TPwdPassword* first = RecordAt(*loaded, 0);
  TPwdFieldsList* fields = first->GetFields();
  EXPECT_EQ(fields->FindByKind(kKindExpires)->GetDisplayText(), "31/12/2030 12:00:00");
  EXPECT_EQ(fields->FindById(8)->GetDisplayText(), "");
  // After a folder whose records carry no date, the next dates are still in step.
  TPwdPassword* last = RecordAt(*loaded, 3);
  EXPECT_EQ(last->GetFields()->FindByKind(kKindExpires)->GetDisplayText(), "15/08/2031");
}

TEST_F(ModelStreamTest, AnEmptyDatabaseSavesAndLoads) {
  TPwdBase empty;
  empty.SetPassword(kPassword);
  auto loaded = LoadTree(SaveTree(empty), kPassword);
  EXPECT_EQ(loaded->GetItems()->Count(), 0);
  // Even without items the dump holds the root's field list, so this compares more than two empty
  // strings.
  EXPECT_EQ(Dump(*loaded), Dump(empty));
}

TEST_F(ModelStreamTest, AWrongPasswordIsReportedAsSuch) {
  auto base = RichTree();
  // Saving stays outside the try block, so a failure there is not taken for the expected
  // exception.
  const std::string bytes = SaveTree(*base);
  try {
    LoadTree(bytes, "not the password");
    FAIL();
  } catch (const Exception& e) {
    // The text is compared because other errors throw the same Exception type.
    EXPECT_STREQ(e.what(), kPasswordIncorrect);
  }
}

}  // namespace
}  // namespace pelorin
