// Merging copies whose field lists and attachments changed on both sides: definitions, sections
// and attachments arrive with their GUIDs and contents, two fields added on both sides with the
// same new id stay apart, and a second merge in either direction finds nothing to do.
#include <algorithm>
#include <vector>

#include "database/support/attachments_test_support.h"
#include "database/support/merge_test_support.h"

namespace pelorin {
namespace {

using namespace model_testing;
using namespace merge_testing;

TPwdField* FieldByGuid(TPwdFolder& folder, const TGuid& guid) {
  return folder.GetFields()->FindByGuid(guid);
}

std::string Sections(TPwdFolder& folder) {
  std::string out;
  for (const std::string& name : folder.GetFields()->GroupNames()) out += name + ";";
  return out;
}

// The transactions of the log, entry by entry.
std::string Transactions(TPwdBase& base) {
  std::string out;
  TPwdBaseChangesLog& log = base.ChangesLog();
  for (int32_t i = 0; i < log.Count(); ++i)
    out += GuidToString(log.GetItem(i).TransactionGuid) + "\n";
  return out;
}

// Merges a into b, then b into a, checking both reports; then both ways again: nothing.
void MergeBothWaysThenAgain(TPwdBase& a, TPwdBase& b, const std::string& aIntoB,
                            const std::string& bIntoA) {
  EXPECT_EQ(MergeChanges(b, a), aIntoB);
  EXPECT_EQ(MergeChanges(a, b), bIntoA);
  EXPECT_EQ(Transactions(a), Transactions(b));
  const std::string treeA = Dump(a);
  const std::string treeB = Dump(b);
  EXPECT_EQ(MergeChanges(b, a), Report(0, 0, 0, 0));
  EXPECT_EQ(MergeChanges(a, b), Report(0, 0, 0, 0));
  EXPECT_EQ(Dump(a), treeA);
  EXPECT_EQ(Dump(b), treeB);
}

TEST_F(MergeTest, FieldListChangesOfBothCopiesMeetInBoth) {
  auto a = Sample();
  auto b = CopyOf(*a);
  a->SetLastFieldId(b->LastFieldId());  // two copies of one file hand out the same next id
  const int32_t common = a->ChangesLog().Count();
  Stamp(*a, 0, 0);
  Stamp(*b, 0, 0);
  // A: a new field "PIN" (valued in Bank) and "Account" renamed.
  a->Edit();
  TPwdField* pin = a->GetFields()->AddNew("PIN", kDataTypeString, -1, kKindRegular);
  const TGuid pinGuid = pin->Guid();
  const TGuid accountGuid = a->GetFields()->FindById(2)->Guid();
  a->GetFields()->FindById(2)->SetName("Customer no.");
  a->Post();
  SetText(*RecordAt(*FolderAt(*a, 0), 0), pin->Id(), "4711");
  // B: a new field "Phone" with the same new id (valued in Shop), "URL" deleted, the second
  // section renamed and a third one added.
  b->Edit();
  TPwdField* phone = b->GetFields()->AddNew("Phone", kDataTypeString, -1, kKindRegular);
  const TGuid phoneGuid = phone->Guid();
  ASSERT_EQ(phone->Id(), pin->Id());
  const TGuid urlGuid = b->GetFields()->FindById(3)->Guid();
  b->GetFields()->Delete(b->GetFields()->FindById(3)->Index());
  b->GetFields()->SetGroupName(1, "Extra");
  b->GetFields()->SetGroupName(2, "Banking");
  b->Post();
  SetText(*RecordAt(*FolderAt(*b, 0), 1), phone->Id(), "555-0100");
  Stamp(*a, common, 100);
  Stamp(*b, common, 200);

  // Each side: one run on the database's field list and one on a record.
  MergeBothWaysThenAgain(*a, *b, Report(0, 2, 0, 0), Report(0, 2, 0, 0));

  for (TPwdBase* base : {a.get(), b.get()}) {
    SCOPED_TRACE(base == a.get() ? "A" : "B");
    TPwdField* pinField = FieldByGuid(*base, pinGuid);
    TPwdField* phoneField = FieldByGuid(*base, phoneGuid);
    ASSERT_NE(pinField, nullptr);
    ASSERT_NE(phoneField, nullptr);
    EXPECT_EQ(pinField->Name(), "PIN");
    EXPECT_EQ(phoneField->Name(), "Phone");
    EXPECT_NE(pinField->Id(), phoneField->Id());
    EXPECT_EQ(FieldByGuid(*base, urlGuid), nullptr);
    ASSERT_NE(FieldByGuid(*base, accountGuid), nullptr);
    EXPECT_EQ(FieldByGuid(*base, accountGuid)->Name(), "Customer no.");
    EXPECT_EQ(Sections(*base), "General;Extra;Banking;");
    TPwdPassword* bank = RecordAt(*FolderAt(*base, 0), 0);
    TPwdPassword* shop = RecordAt(*FolderAt(*base, 0), 1);
    EXPECT_EQ(TextByName(*bank, "PIN"), "4711");
    EXPECT_EQ(TextByName(*bank, "Phone"), "");
    EXPECT_EQ(TextByName(*shop, "Phone"), "555-0100");
    EXPECT_EQ(TextByName(*shop, "PIN"), "");
    EXPECT_EQ(TextByName(*bank, "URL"), "<no field>");
    EXPECT_EQ(TextByName(*bank, "Customer no."), "ann");
  }
}

// One copy changes the sections of a list; the other takes the change over. A folder that
// inherits its list gets its own copy first.
TEST_F(MergeTest, SectionChangesAreApplied) {
  struct TCase {
    const char* what;
    int32_t index;  // SetGroupName in the source
    std::string name;
    bool inSubfolder;
    std::string sections;  // the target folder's sections after the merge
  };
  const TCase cases[] = {
      {"added", 2, "Banking", false, "General;Advanced;Banking;"},
      {"renamed", 0, "Main", false, "Main;Advanced;"},
      {"deleted", 1, "", false, "General;"},
      {"renamed in a folder", 1, "More", true, "General;More;"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto a = Sample();
    auto b = CopyOf(*a);
    TPwdFolder* mail = FolderAt(*a, 0);
    TPwdFolder& folder = c.inSubfolder ? static_cast<TPwdFolder&>(*mail) : *a;
    folder.Edit();
    // In the folder case the list of its own is made in the same edit (not logged): the
    // target's folder still inherits the database's list.
    if (c.inSubfolder) mail->CreateOwnFields(2);
    folder.GetFields()->SetGroupName(c.index, c.name);
    folder.Post();
    ASSERT_FALSE(FolderAt(*b, 0)->HasOwnFields());

    EXPECT_EQ(MergeChanges(*b, *a), Report(0, 1, 0, 0));
    TPwdFolder& merged = c.inSubfolder ? static_cast<TPwdFolder&>(*FolderAt(*b, 0)) : *b;
    EXPECT_TRUE(merged.HasOwnFields());
    EXPECT_EQ(Sections(merged), c.sections);
    EXPECT_EQ(Sections(*b), c.inSubfolder ? "General;Advanced;" : c.sections);
    EXPECT_TRUE(b->Modified());
  }
}

// A definition change of a field that the target changed later: a real change is blocked (the
// target's entry takes the source's value as its old value); a change that kept the name (old
// and new value equal) still brings the field's position and section, nothing else.
TEST_F(MergeTest, AFieldDefinitionChangedLaterInTheTargetKeepsTheTargetsVersion) {
  auto a = Sample();
  auto b = CopyOf(*a);
  const int32_t common = a->ChangesLog().Count();
  Stamp(*a, 0, 0);
  Stamp(*b, 0, 0);
  a->Edit();
  a->GetFields()->FindById(1)->SetName("Login");  // logged as ("User name", "Login")
  a->GetFields()->FindById(4)->SetGroup(0);       // logged as ("Description", same)
  a->GetFields()->FindById(4)->SetOrder(20);
  a->GetFields()->FindById(4)->SetDescription("from A");
  a->Post();
  b->Edit();
  b->GetFields()->FindById(1)->SetName("Member");
  b->GetFields()->FindById(4)->SetDescription("from B");
  b->Post();
  Stamp(*a, common, 100);
  Stamp(*b, common, 200);
  const int32_t bCount = b->ChangesLog().Count();

  EXPECT_EQ(MergeChanges(*b, *a), Report(0, 1, 0, 0));
  TPwdField* login = b->GetFields()->FindById(1);
  TPwdField* description = b->GetFields()->FindById(4);
  EXPECT_EQ(login->Name(), "Member");
  EXPECT_EQ(description->GetGroup(), 0);
  EXPECT_EQ(description->Order(), 20);
  EXPECT_EQ(description->Description(), "from B");
  // A's entries go before B's later ones; B's own entry for "User name" now starts from A's
  // name.
  ASSERT_EQ(b->ChangesLog().Count(), bCount + 2);
  const TPwdBaseChangeRec& member = b->ChangesLog().GetItem(common + 2);
  EXPECT_EQ(member.FieldId, kChangeFieldDefinition);
  EXPECT_EQ(member.ObjectGuid, login->Guid());
  EXPECT_EQ(OldValue(member), "Login");
  EXPECT_EQ(NewValue(member), "Member");
}

// Adds a file the way the record editor does: a pending copy outside the record is filled,
// then the record's attachment with its GUID is assigned from it (and logged).
TPwdFileAttach& AttachAsEditor(TPwdPassword& record, const std::string& name,
                               const std::string& content, const TGuid* replace = nullptr) {
  TPwdFilesList pending(record.GetBase(), nullptr);
  TPwdFileAttach& copy = pending.AddNew(true);
  if (replace != nullptr) copy.Guid = *replace;
  TStdMemoryStream source;
  source.WriteBuffer(content.data(), content.size());
  source.SetPosition(0);
  copy.SetContent(source, static_cast<uint32_t>(content.size()));
  copy.Name = name;
  record.Edit();
  TPwdFilesList& files = record.GetFiles();
  int32_t index = files.IndexOfGuid(copy.Guid);
  if (index < 0) {
    files.AddNew(false).Guid = copy.Guid;
    index = files.IndexOfGuid(copy.Guid);
  }
  TPwdFileAttach& file = files.GetItem(index);
  file.Assign(copy, true);
  file.SetChanged(true);
  record.Post();
  return file;
}

void RemoveAttachment(TPwdPassword& record, const TGuid& guid) {
  record.Edit();
  record.GetFiles().Delete(record.GetFiles().IndexOfGuid(guid));
  record.Post();
}

std::string Files(TPwdPassword& record) {
  std::vector<std::string> names;
  if (record.Files() != nullptr) {
    for (int32_t i = 0; i < record.Files()->Count(); ++i) {
      TPwdFileAttach& file = record.Files()->GetItem(i);
      names.push_back(file.Name + "=" + attachment_testing::ReadContent(file));
    }
  }
  std::sort(names.begin(), names.end());
  std::string out;
  for (const std::string& n : names) out += n + ";";
  return out;
}

class MergeAttachmentsTest : public attachment_testing::AttachmentTest {};

TEST_F(MergeAttachmentsTest, AttachmentChangesOfBothCopiesMeetInBoth) {
  auto a = Sample();
  a->Archive().SetFilesKey(kPassword, kCipherIds);
  auto b = CopyOf(*a);
  b->Archive().SetFilesKey(kPassword, kCipherIds);
  const int32_t common = a->ChangesLog().Count();
  Stamp(*a, 0, 0);
  Stamp(*b, 0, 0);
  // A: a file for Bank; a file for Wiki, removed again.
  AttachAsEditor(*RecordAt(*FolderAt(*a, 0), 0), "note.txt", "note from A");
  const TGuid tmp = AttachAsEditor(*RecordAt(*FolderAt(*a, 1), 0), "tmp.txt", "scratch").Guid;
  RemoveAttachment(*RecordAt(*FolderAt(*a, 1), 0), tmp);
  // B: a file for Bank too; a file for Shop whose content is then replaced.
  AttachAsEditor(*RecordAt(*FolderAt(*b, 0), 0), "scan.pdf", "scan from B");
  const TGuid photo = AttachAsEditor(*RecordAt(*FolderAt(*b, 0), 1), "photo.jpg", "v1").Guid;
  AttachAsEditor(*RecordAt(*FolderAt(*b, 0), 1), "photo.jpg", "second version", &photo);
  // Each addition and removal is one logged change of its record.
  const TPwdBaseChangeRec& removed = a->ChangesLog().GetItem(a->ChangesLog().Count() - 1);
  EXPECT_EQ(removed.FieldId, kChangeAttachment);
  EXPECT_EQ(removed.ObjectGuid, tmp);
  EXPECT_EQ(OldValue(removed), "tmp.txt");
  EXPECT_EQ(NewValue(removed), "");
  const TPwdBaseChangeRec& added = a->ChangesLog().GetItem(common);
  EXPECT_EQ(added.FieldId, kChangeAttachment);
  EXPECT_EQ(OldValue(added), "");
  EXPECT_EQ(NewValue(added), "note.txt");
  // A: a new record that comes with a file (logged with the record's insert).
  TPwdFolder* work = FolderAt(*a, 1);
  auto* safe =
      static_cast<TPwdPassword*>(work->GetItems()->AddNew(kItemTypeRecord, false, nullptr));
  safe->GetFields()->FindById(0)->SetAsText("Safe");
  {
    TPwdFilesList pending(a.get(), nullptr);
    TPwdFileAttach& copy = pending.AddNew(true);
    TStdMemoryStream source;
    source.WriteBuffer("0123", 4);
    source.SetPosition(0);
    copy.SetContent(source, 4);
    copy.Name = "key.bin";
    TPwdFileAttach& file = safe->GetFiles().AddNew(false);
    file.Guid = copy.Guid;
    file.Assign(copy, true);
  }
  safe->Post();
  const TGuid safeGuid = safe->Guid();
  Stamp(*a, common, 100);
  Stamp(*b, common, 200);

  MergeBothWaysThenAgain(*a, *b, Report(1, 3, 0, 0), Report(0, 3, 0, 0));
  for (TPwdBase* base : {a.get(), b.get()}) {
    SCOPED_TRACE(base == a.get() ? "A" : "B");
    EXPECT_EQ(Files(*RecordAt(*FolderAt(*base, 0), 0)),
              "note.txt=note from A;scan.pdf=scan from B;");
    EXPECT_EQ(Files(*RecordAt(*FolderAt(*base, 0), 1)), "photo.jpg=second version;");
    EXPECT_EQ(Files(*RecordAt(*FolderAt(*base, 1), 0)), "");
    TPwdItem* safeCopy = base->FindByGuid(safeGuid, true);
    ASSERT_NE(safeCopy, nullptr);
    EXPECT_EQ(Files(*static_cast<TPwdPassword*>(safeCopy)), "key.bin=0123;");
  }
}

}  // namespace
}  // namespace pelorin
