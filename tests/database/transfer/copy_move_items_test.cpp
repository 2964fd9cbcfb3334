// Copying and moving items with their subtrees: inside one database and between two databases
// with different field lists, with attachments, under the rights checks, and undone.
#include <set>

#include "crypto/exception.h"
#include "database/attachments/record_attachments.h"
#include "database/support/attachments_test_support.h"
#include "database/transfer/item_copy.h"
#include "database/users/permissions.h"
#include "database/users/pwd_users.h"

namespace pelorin {
namespace {

using namespace attachment_testing;

class CopyMoveTest : public AttachmentTest {};

// Source tree: Work (inherits) with the records Mail (password "pw1", an attachment) and Bank,
// and the subfolder Deep with the record Note.
struct SourceTree {
  std::unique_ptr<TPwdBase> base = NewBase();
  TPwdFolder* work = nullptr;
  TPwdFolder* deep = nullptr;
  TPwdPassword* mail = nullptr;

  SourceTree() {
    work = AddFolder(*base, "Work");
    mail = AddRecord(*work, {{0, "Mail"}, {1, "me"}, {8, "pw1"}, {7, "01/02/2030"}});
    mail->Edit();
    Attach(*mail, "key.bin", RandomBytes(5000, 7));
    mail->Post();
    AddRecord(*work, {{0, "Bank"}, {1, "acct"}});
    deep = AddFolder(*work, "Deep");
    AddRecord(*deep, {{0, "Note"}, {4, "text"}});
  }
};

std::set<TGuid> GuidsOf(TPwdFolder& folder) {
  std::set<TGuid> guids{folder.Guid()};
  for (TPwdItem* item : folder.GetItems()->Items()) {
    if (item->IsFolder()) {
      const auto inner = GuidsOf(static_cast<TPwdFolder&>(*item));
      guids.insert(inner.begin(), inner.end());
    } else {
      guids.insert(item->Guid());
    }
  }
  return guids;
}

TEST_F(CopyMoveTest, MoveInsideOneDatabaseGivesNewGuidsAndOneUndoRestoresTheSources) {
  SourceTree src;
  TPwdFolder* target = AddFolder(*src.base, "Archive");
  const std::set<TGuid> before = GuidsOf(*src.work);
  const TGuid workGuid = src.work->Guid();

  auto* moved = static_cast<TPwdFolder*>(src.work->MoveTo(*target));
  ASSERT_EQ(target->GetItems()->Count(), 1);
  EXPECT_EQ(moved->Name(), "Work");
  EXPECT_EQ(moved->GetItems()->Count(), 3);
  EXPECT_EQ(src.base->FindByGuid(workGuid, true), nullptr);
  for (const TGuid& g : GuidsOf(*moved)) EXPECT_EQ(before.count(g), 0u) << "GUID kept";
  EXPECT_EQ(src.base->GetItems()->Count(), 1);  // only Archive is left at the top
  EXPECT_EQ(src.base->AllRecords().Count(), 3);

  ASSERT_NE(src.base->UndoList().Undo(), nullptr);
  EXPECT_EQ(target->GetItems()->Count(), 0);
  ASSERT_EQ(src.base->GetItems()->Count(), 2);
  TPwdItem* found = src.base->FindByGuid(workGuid, true);
  ASSERT_NE(found, nullptr);
  ASSERT_TRUE(found->IsFolder());
  auto* back = static_cast<TPwdFolder*>(found);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(GuidsOf(*back), before);
  EXPECT_EQ(src.base->AllRecords().Count(), 3);
}

TEST_F(CopyMoveTest, CopyKeepsTheSourceAndMakesNewItemsWithUniqueNames) {
  SourceTree src;
  auto* copy = static_cast<TPwdFolder*>(src.work->CopyTo(*src.base));
  EXPECT_EQ(copy->Name(), "Work (2)");
  EXPECT_EQ(src.work->GetItems()->Count(), 3);
  EXPECT_EQ(copy->GetItems()->Count(), 3);
  EXPECT_EQ(src.base->AllRecords().Count(), 6);
  EXPECT_EQ(Text(*RecordAt(*copy, 0), 8), "pw1");
  // One undo removes the whole copy.
  ASSERT_NE(src.base->UndoList().Undo(), nullptr);
  EXPECT_EQ(src.base->GetItems()->Count(), 1);
  EXPECT_EQ(src.base->AllRecords().Count(), 3);
}

TEST_F(CopyMoveTest, AFolderIsNeverCopiedOrMovedIntoItsOwnSubtree) {
  SourceTree src;
  for (TPwdFolder* into : {src.work, src.deep}) {
    for (const bool move : {false, true}) {
      try {
        src.work->CopyOrMove(*into, move);
        ADD_FAILURE() << "accepted";
      } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), kCopyIntoOwnSubtree);
      }
    }
  }
  EXPECT_EQ(src.work->GetItems()->Count(), 3);
  EXPECT_EQ(src.deep->GetItems()->Count(), 1);
  EXPECT_EQ(src.base->AllRecords().Count(), 3);
  // The database itself cannot be moved: it could not be deleted afterwards.
  std::unique_ptr<TPwdBase> other = NewBase("other password");
  try {
    src.base->MoveTo(*other);
    ADD_FAILURE() << "moved the database";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), kMoveDatabaseRoot);
  }
  EXPECT_EQ(other->GetItems()->Count(), 0);
  // A record may go into its own folder's subfolder, and a subfolder up to the root.
  EXPECT_NE(src.mail->CopyTo(*src.deep), nullptr);
  EXPECT_NE(src.deep->MoveTo(*src.base), nullptr);
}

TEST_F(CopyMoveTest, MoveBetweenDatabasesMatchesValuesCarriesAttachmentsAndUndoesPerDatabase) {
  SourceTree src;
  std::unique_ptr<TPwdBase> dst = NewBase("other password");
  // The target folder has its own list: other order and ids, "Expire on" is text here, an
  // integer field the source lacks, and no URL or description.
  TPwdFolder* inbox = AddFolder(*dst, "Inbox");
  inbox->CreateOwnFields(0);
  TPwdFieldsList* list = inbox->OwnFields();
  const int32_t pw = list->AddNew("Password", kDataTypeString, -1, kKindPassword)->Id();
  const int32_t title = list->AddNew("Title", kDataTypeString, -1, kKindRegular)->Id();
  const int32_t user = list->AddNew("User name", kDataTypeString, -1, kKindRegular)->Id();
  const int32_t expire = list->AddNew("Expire on", kDataTypeString, -1, kKindExpires)->Id();
  const int32_t extra = list->AddNew("Extra", kDataTypeInteger, -1, kKindRegular)->Id();
  const size_t srcUndo = static_cast<size_t>(src.base->UndoList().Count());
  const std::string content = ReadContent(src.mail->GetFiles().GetItem(0));

  const TGuid mailGuid = src.mail->Guid();
  auto* moved = static_cast<TPwdPassword*>(src.mail->MoveTo(*inbox));
  ASSERT_EQ(inbox->GetItems()->Count(), 1);
  EXPECT_EQ(moved->GetBase(), dst.get());
  EXPECT_EQ(Text(*moved, title), "Mail");
  EXPECT_EQ(Text(*moved, pw), "pw1");
  EXPECT_EQ(Text(*moved, user), "me");
  EXPECT_EQ(Text(*moved, expire).substr(0, 10), "01/02/2030");
  EXPECT_EQ(Text(*moved, extra), "0");
  ASSERT_NE(moved->Files(), nullptr);
  ASSERT_EQ(moved->Files()->Count(), 1);
  EXPECT_EQ(moved->Files()->GetItem(0).Name, "key.bin");
  EXPECT_EQ(ReadContent(moved->Files()->GetItem(0)), content);
  EXPECT_EQ(src.work->GetItems()->Count(), 2);  // the source is gone

  // The copy's undo entry is in the target database, the deletion's in the source database.
  EXPECT_EQ(static_cast<size_t>(src.base->UndoList().Count()), srcUndo + 1);
  ASSERT_NE(dst->UndoList().Undo(), nullptr);
  EXPECT_EQ(inbox->GetItems()->Count(), 0);
  ASSERT_NE(src.base->UndoList().Undo(), nullptr);
  ASSERT_EQ(src.work->GetItems()->Count(), 3);
  auto* back = static_cast<TPwdPassword*>(src.base->FindByGuid(mailGuid, true));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(Text(*back, 0), "Mail");
  EXPECT_EQ(back->Files()->Count(), 1);
}

// Values that travel to a folder with another field list keep their meaning: a ticked box
// stays ticked (its display text is "+") and a float keeps every digit (0.1 + 0.2 shows as
// "0.3" but is another number), into fields of the same type or of another.
TEST_F(CopyMoveTest, ValuesKeepTheirMeaningInAnotherFieldList) {
  const struct {
    const char* name;
    uint8_t doneType, amountType;
    std::string done, amount;  // the target's texts
  } targets[] = {
      {"same types", kDataTypeCheckbox, kDataTypeFloat, "+", "0.3"},
      {"other types", kDataTypeInteger, kDataTypeString, "1", "0.30000000000000004"},
  };
  const double sum = 0.1 + 0.2;
  for (const auto& t : targets) {
    for (const bool move : {false, true}) {
      SCOPED_TRACE(std::string(t.name) + (move ? ", moved" : ", copied"));
      std::unique_ptr<TPwdBase> base = NewBase();
      TPwdFolder* from = AddFolder(*base, "From");
      from->CreateOwnFields(0);
      const int32_t title =
          from->OwnFields()->AddNew("Title", kDataTypeString, -1, kKindRegular)->Id();
      TPwdField* done = from->OwnFields()->AddNew("Done", kDataTypeCheckbox, -1, kKindRegular);
      TPwdField* amount = from->OwnFields()->AddNew("Amount", kDataTypeFloat, -1, kKindRegular);
      TPwdPassword* record = AddRecord(*from, {{title, "Paid"}});
      record->Edit();
      record->GetFields()->FindById(done->Id())->SetAsBoolean(true);
      record->GetFields()->FindById(amount->Id())->SetAsFloat(sum);
      record->Post();
      TPwdFolder* to = AddFolder(*base, "To");
      to->CreateOwnFields(0);
      to->OwnFields()->AddNew("Amount", t.amountType, -1, kKindRegular);
      to->OwnFields()->AddNew("Done", t.doneType, -1, kKindRegular);

      auto* arrived = static_cast<TPwdPassword*>(record->CopyOrMove(*to, move));
      ASSERT_NE(arrived, nullptr);
      EXPECT_EQ(TextByName(*arrived, "Done"), t.done);
      EXPECT_EQ(TextByName(*arrived, "Amount"), t.amount);
      if (t.amountType == kDataTypeFloat) {
        TPwdField* field = arrived->GetFields()->FindByName("Amount");
        EXPECT_EQ(field->GetAsFloat(), sum);
      }
    }
  }
}

TEST_F(CopyMoveTest, CopiedFolderKeepsItsColumnsInAnotherDatabase) {
  SourceTree src;
  std::unique_ptr<TPwdBase> dst = NewBase("other password");
  TPwdFolder* same = AddFolder(*dst, "Same");
  TPwdFolder* other = AddFolder(*dst, "Other");
  other->CreateOwnFields(0);
  other->OwnFields()->AddNew("Only", kDataTypeString, -1, kKindRegular);

  // Inherited columns of the same layout: the copy inherits too.
  auto* a = static_cast<TPwdFolder*>(src.work->CopyTo(*same));
  EXPECT_FALSE(a->HasOwnFields());
  // Into a folder of another layout: the copy gets its own list equal to the source's.
  auto* b = static_cast<TPwdFolder*>(src.work->CopyTo(*other));
  ASSERT_TRUE(b->HasOwnFields());
  EXPECT_TRUE(b->OwnFields()->SameLayout(*src.work->GetFields()));
  for (TPwdFolder* copy : {a, b}) {
    ASSERT_EQ(copy->GetItems()->Count(), 3);
    EXPECT_EQ(Text(*RecordAt(*copy, 0), 1), "me");
    EXPECT_EQ(Text(*RecordAt(*copy, 0), 8), "pw1");
    EXPECT_EQ(Text(*RecordAt(*FolderAt(*copy, 2), 0), 4), "text");
    ASSERT_NE(RecordAt(*copy, 0)->Files(), nullptr);
    EXPECT_EQ(RecordAt(*copy, 0)->Files()->Count(), 1);
  }
}

TEST_F(CopyMoveTest, RightsAreCheckedInsertOnTheTargetAndDeleteOnMovedItems) {
  SourceTree src;
  std::unique_ptr<TPwdBase> dst = NewBase("other password");
  TPwdFolder* target = AddFolder(*dst, "Target");
  TPwdBaseUser* reader = dst->Users().AddNew();
  reader->SetName("reader");
  reader->SetRights("V");
  TPwdBaseUser* writer = src.base->Users().AddNew();
  writer->SetName("writer");
  writer->SetRights("IUV");  // no "D"

  // No "I" on the target: nothing is copied.
  dst->Login(reader->Guid());
  try {
    src.work->CopyTo(*target);
    ADD_FAILURE() << "copied without right I";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Access denied.");
  }
  EXPECT_EQ(target->GetItems()->Count(), 0);
  dst->Logout();
  dst->Login(TGuid{});

  // No "D" on the source: a move is refused before anything is copied; a copy works.
  src.base->Login(writer->Guid());
  EXPECT_THROW(src.mail->MoveTo(*target), Exception);
  EXPECT_EQ(target->GetItems()->Count(), 0);
  EXPECT_EQ(src.work->GetItems()->Count(), 3);
  EXPECT_NE(src.mail->CopyTo(*target), nullptr);
  EXPECT_EQ(target->GetItems()->Count(), 1);

  // "D" without "L": a record with attachments may not leave (its attachments would go with
  // it); the refusal comes before anything is copied or changed.
  src.base->Logout();
  src.base->Login(TGuid{});
  src.work->SetInheritPermissions(false);
  src.work->Permissions()->Clear();
  src.work->Permissions()->AddNew(writer->Guid(), "IUDV", "");
  src.base->Login(writer->Guid());
  const int32_t logged = src.base->ChangesLog().Count();
  EXPECT_THROW(src.mail->MoveTo(*target), Exception);
  EXPECT_EQ(src.work->GetItems()->IndexOf(src.mail), 0);
  ASSERT_NE(src.mail->Files(), nullptr);
  EXPECT_EQ(src.mail->Files()->Count(), 1);
  EXPECT_EQ(target->GetItems()->Count(), 1);
  EXPECT_EQ(src.base->ChangesLog().Count(), logged);

  // A folder whose subfolder may not be deleted: the items moved before the refusal stay moved.
  src.base->Logout();
  src.base->Login(TGuid{});
  src.deep->SetInheritPermissions(false);
  src.deep->Permissions()->Clear();
  src.deep->Permissions()->AddNew(writer->Guid(), "IUV", "D");
  src.work->Permissions()->Clear();
  src.work->Permissions()->AddNew(writer->Guid(), "IUDLV", "");
  src.base->Login(writer->Guid());
  EXPECT_THROW(src.work->MoveTo(*target), Exception);
  EXPECT_EQ(src.work->GetItems()->Count(), 1);  // Deep stays
  EXPECT_EQ(src.deep->GetItems()->Count(), 1);
  EXPECT_EQ(target->GetItems()->Count(), 2);  // the earlier copy and the partial move
}

}  // namespace
}  // namespace pelorin
