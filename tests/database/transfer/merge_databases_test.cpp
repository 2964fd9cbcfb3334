// Merging the changes of one copy of a database into another: adds, edits and deletes made on
// both sides arrive on the other side, already merged transactions are skipped, the later of
// two changes of one value wins, and merging a copy into itself changes nothing.
#include "database/transfer/merge_databases.h"

#include "database/support/attachments_test_support.h"
#include "database/support/merge_test_support.h"

namespace pelorin {
namespace {

using namespace model_testing;
using namespace merge_testing;

TEST_F(MergeTest, MergingACopyIntoItselfOrAnIdenticalCopyChangesNothing) {
  auto base = Sample();
  auto copy = CopyOf(*base);
  const std::string tree = Dump(*base);
  const std::string log = DumpLog(*base);
  ASSERT_EQ(Dump(*copy), tree);

  EXPECT_EQ(MergeChanges(*base, *base), Report(0, 0, 0, 0));
  EXPECT_EQ(Dump(*base), tree);
  EXPECT_EQ(DumpLog(*base), log);

  EXPECT_EQ(MergeChanges(*copy, *base), Report(0, 0, 0, 0));
  EXPECT_EQ(Dump(*copy), tree);
  EXPECT_EQ(DumpLog(*copy), log);
  EXPECT_TRUE(base->LogChanges());
  EXPECT_TRUE(copy->LogChanges());
}

TEST_F(MergeTest, DivergedCopiesConvergeWhenMergedBothWays) {
  auto a = Sample();
  auto b = CopyOf(*a);
  const int32_t common = a->ChangesLog().Count();
  Stamp(*a, 0, 0);
  Stamp(*b, 0, 0);
  // Copy A: a new record, a delete, an edit.
  AddRecord(*FolderAt(*a, 0), {{0, "Gym"}, {8, "lift"}});
  RecordAt(*FolderAt(*a, 1), 0)->Destroy();
  SetText(*RecordAt(*FolderAt(*a, 0), 0), 2, "bob");
  // Copy B: a new folder with a record, an edit, a delete.
  TPwdFolder* home = AddFolder(*b, "Home");
  AddRecord(*home, {{0, "Tv"}, {8, "1234"}});
  SetText(*RecordAt(*FolderAt(*b, 0), 1), 8, "pw2");
  const TGuid shop = RecordAt(*FolderAt(*b, 0), 1)->Guid();
  SetText(*RecordAt(*FolderAt(*b, 1), 0), 4, "notes");  // Wiki: deleted in A before this edit
  Stamp(*a, common, 100);  // every change of A before every change of B
  Stamp(*b, common, 200);

  // A's delete of Wiki is skipped in B, whose log holds a later change of Wiki. B does not log
  // a deletion that did not happen; merging A into B again skips it again and finds that
  // everything merged after it is there already.
  EXPECT_EQ(MergeChanges(*b, *a), Report(1, 1, 0, 0));
  EXPECT_EQ(CountOfAction(*b, kActionDelete), 0);
  EXPECT_EQ(MergeChanges(*b, *a), Report(0, 0, 0, 0));
  // B's edit of Wiki finds no Wiki in A: logged, not applied, counted nowhere.
  EXPECT_EQ(MergeChanges(*a, *b), Report(2, 1, 0, 0));

  TPwdItem* wikiInB =
      FolderAt(*b, 1)->GetItems()->Count() == 1 ? RecordAt(*FolderAt(*b, 1), 0) : nullptr;
  ASSERT_NE(wikiInB, nullptr);
  EXPECT_EQ(Text(*static_cast<TPwdPassword*>(wikiInB), 4), "notes");
  EXPECT_EQ(FolderAt(*a, 1)->GetItems()->Count(), 0);
  for (TPwdBase* base : {a.get(), b.get()}) {
    TPwdFolder* mail = FolderAt(*base, 0);
    ASSERT_EQ(mail->GetItems()->Count(), 3);
    EXPECT_EQ(Text(*RecordAt(*mail, 0), 2), "bob");
    EXPECT_EQ(Text(*RecordAt(*mail, 1), 8), "pw2");
    EXPECT_EQ(Text(*RecordAt(*mail, 2), 0), "Gym");
    TPwdItem* homeCopy = base->FindByGuid(home->Guid(), true);
    ASSERT_NE(homeCopy, nullptr);
    ASSERT_TRUE(homeCopy->IsFolder());
    EXPECT_EQ(static_cast<TPwdFolder*>(homeCopy)->Name(), "Home");
    EXPECT_EQ(Text(*RecordAt(*static_cast<TPwdFolder*>(homeCopy), 0), 8), "1234");
    EXPECT_NE(base->FindByGuid(shop, true), nullptr);
  }
  // The logs agree entry by entry, but for A's delete of Wiki, which B never made.
  EXPECT_EQ(DumpLog(*a, kActionDelete), DumpLog(*b));
  EXPECT_EQ(CountOfAction(*a, kActionDelete), 1);

  // Merging again, in either direction, finds nothing to do.
  const std::string treeA = Dump(*a);
  const std::string treeB = Dump(*b);
  const std::string logA = DumpLog(*a);
  const std::string logB = DumpLog(*b);
  EXPECT_EQ(MergeChanges(*a, *b), Report(0, 0, 0, 0));
  EXPECT_EQ(MergeChanges(*b, *a), Report(0, 0, 0, 0));
  EXPECT_EQ(Dump(*a), treeA);
  EXPECT_EQ(Dump(*b), treeB);
  EXPECT_EQ(DumpLog(*a), logA);
  EXPECT_EQ(DumpLog(*b), logB);
}

// Both copies change one value; the later change wins, in whichever copy it was made.
TEST_F(MergeTest, TheLaterOfTwoChangesOfOneValueWins) {
  struct TCase {
    int sourceMinute, targetMinute;
    std::string kept;              // the target's value after the merge
    std::string lastOld, lastNew;  // the target's last log entry
  };
  const TCase cases[] = {
      {600, 660, "b-val", "a-val", "b-val"},  // source 10:00, target 11:00: target keeps
      {660, 600, "a-val", "b-val", "a-val"},  // source 11:00, target 10:00: source applied
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.sourceMinute);
    auto a = Sample();
    auto b = CopyOf(*a);
    const int32_t common = a->ChangesLog().Count();
    Stamp(*a, 0, 0);
    Stamp(*b, 0, 0);
    SetText(*RecordAt(*FolderAt(*a, 0), 0), 2, "a-val");
    SetText(*RecordAt(*FolderAt(*b, 0), 0), 2, "b-val");
    Stamp(*a, common, c.sourceMinute);
    Stamp(*b, common, c.targetMinute);

    EXPECT_EQ(MergeChanges(*b, *a), Report(0, 1, 0, 0));
    EXPECT_EQ(Text(*RecordAt(*FolderAt(*b, 0), 0), 2), c.kept);
    ASSERT_EQ(b->ChangesLog().Count(), common + 2);
    const TPwdBaseChangeRec& last = b->ChangesLog().GetItem(common + 1);
    EXPECT_EQ(OldValue(last), c.lastOld);
    EXPECT_EQ(NewValue(last), c.lastNew);
  }
}

// Merging applies the logged texts of values: a ticked box arrives ticked and a float with
// every digit, in a new record and in an edited one.
TEST_F(MergeTest, MergedValuesKeepTheirMeaning) {
  auto a = Sample();
  const int32_t done = a->OwnFields()->AddNew("Done", kDataTypeCheckbox, -1, kKindRegular)->Id();
  const int32_t amount = a->OwnFields()->AddNew("Amount", kDataTypeFloat, -1, kKindRegular)->Id();
  auto b = CopyOf(*a);
  const double sum = 0.1 + 0.2;
  TPwdPassword* bank = RecordAt(*FolderAt(*a, 0), 0);
  bank->Edit();
  bank->GetFields()->FindById(done)->SetAsBoolean(true);
  bank->GetFields()->FindById(amount)->SetAsFloat(sum);
  bank->Post();
  TPwdPassword* added = AddRecord(*FolderAt(*a, 1), {{0, "Paid"}});
  added->Edit();
  added->GetFields()->FindById(done)->SetAsBoolean(true);
  added->GetFields()->FindById(amount)->SetAsFloat(sum * 3);
  added->Post();

  EXPECT_EQ(MergeChanges(*b, *a), Report(1, 2, 0, 0));
  for (const auto& [guid, expected] : {std::pair{bank->Guid(), sum}, {added->Guid(), sum * 3}}) {
    auto* record = static_cast<TPwdPassword*>(b->FindByGuid(guid, true));
    ASSERT_NE(record, nullptr);
    TPwdFieldsList* fields = record->GetFields();
    TFieldBypass bypassDone(*fields->FindById(done));
    TFieldBypass bypassAmount(*fields->FindById(amount));
    EXPECT_TRUE(fields->FindById(done)->GetAsBoolean());
    EXPECT_EQ(fields->FindById(amount)->GetAsFloat(), expected);
  }
}

// A skipped delete is not in the target's log, so the target's entries stand at other indexes
// than the source's: a later change of the target must still be found and win.
TEST_F(MergeTest, ALaterTargetChangeWinsAfterASkippedDelete) {
  auto a = Sample();
  auto b = CopyOf(*a);
  const int32_t common = a->ChangesLog().Count();
  Stamp(*a, 0, 0);
  Stamp(*b, 0, 0);
  RecordAt(*FolderAt(*a, 1), 0)->Destroy();              // 10:00 A deletes Wiki
  SetText(*RecordAt(*FolderAt(*a, 0), 0), 2, "from a");  // 10:01 A changes Bank
  Stamp(*a, common, 600);
  SetText(*RecordAt(*FolderAt(*b, 0), 0), 2, "from b");  // 11:00 B changes Bank
  SetText(*RecordAt(*FolderAt(*b, 1), 0), 4, "kept");    // 11:01 B changes Wiki
  Stamp(*b, common, 660);

  EXPECT_EQ(MergeChanges(*b, *a), Report(0, 1, 0, 0));
  EXPECT_EQ(Text(*RecordAt(*FolderAt(*b, 0), 0), 2), "from b");
  ASSERT_EQ(FolderAt(*b, 1)->GetItems()->Count(), 1);
  EXPECT_EQ(Text(*RecordAt(*FolderAt(*b, 1), 0), 4), "kept");
  EXPECT_EQ(CountOfAction(*b, kActionDelete), 0);
}

// A merged delete leaves a folder that still has items; a record's delete is applied.
TEST_F(MergeTest, DeletesSkipFoldersThatStillHaveItems) {
  auto a = Sample();
  auto b = CopyOf(*a);
  const int32_t common = a->ChangesLog().Count();
  Stamp(*a, 0, 0);
  Stamp(*b, 0, 0);
  FolderAt(*a, 1)->Destroy();  // Work with Wiki
  AddRecord(*FolderAt(*b, 1), {{0, "Later"}});
  Stamp(*a, common, 100);
  Stamp(*b, common, 200);
  EXPECT_EQ(MergeChanges(*b, *a), Report(0, 0, 1, 0));
  TPwdFolder* work = FolderAt(*b, 1);
  ASSERT_EQ(work->GetItems()->Count(), 1);
  EXPECT_EQ(Text(*RecordAt(*work, 0), 0), "Later");
}

// An insert whose parent folders are missing in the target recreates them with their GUIDs.
TEST_F(MergeTest, MissingParentFoldersAreRecreatedFromTheSource) {
  auto a = Sample();
  auto b = CopyOf(*a);
  TPwdFolder* outer = AddFolder(*FolderAt(*a, 1), "Outer");
  TPwdFolder* inner = AddFolder(*outer, "Inner");
  AddRecord(*inner, {{0, "Deep"}});
  // Only the record's insert is merged: the folders' own entries are dropped from the log.
  TPwdBaseChangesLog& log = a->ChangesLog();
  for (int32_t i = log.Count() - 1; i >= 0; --i)
    if (log.GetItem(i).ItemGuid == outer->Guid() || log.GetItem(i).ItemGuid == inner->Guid())
      log.Delete(i);

  EXPECT_EQ(MergeChanges(*b, *a), Report(1, 0, 0, 0));
  TPwdItem* innerCopy = b->FindByGuid(inner->Guid(), true);
  ASSERT_NE(innerCopy, nullptr);
  ASSERT_TRUE(innerCopy->IsFolder());
  EXPECT_EQ(static_cast<TPwdFolder*>(innerCopy)->Name(), "Inner");
  ASSERT_NE(innerCopy->GetParent(), nullptr);
  EXPECT_EQ(innerCopy->GetParent()->Guid(), outer->Guid());
  EXPECT_EQ(innerCopy->GetParent()->Name(), "Outer");
  EXPECT_EQ(innerCopy->GetParent()->GetParent(), FolderAt(*b, 1));
  EXPECT_EQ(Text(*RecordAt(*static_cast<TPwdFolder*>(innerCopy), 0), 0), "Deep");
}

// An attachment added to a record in one copy arrives, with its content, in the other.
class MergeAttachmentTest : public attachment_testing::AttachmentTest {};

TEST_F(MergeAttachmentTest, AnAddedAttachmentArrivesWithItsContent) {
  auto a = Sample();
  a->Archive().SetFilesKey(kPassword, kCipherIds);
  auto b = CopyOf(*a);
  b->Archive().SetFilesKey(kPassword, kCipherIds);
  TPwdPassword* bank = RecordAt(*FolderAt(*a, 0), 0);
  bank->Edit();
  const TGuid fileGuid = attachment_testing::Attach(*bank, "note.txt", "attached content").Guid;
  bank->Post();
  // Content set directly on a record's attachment writes no change entry (the record editor
  // assigns from a pending copy, which logs, see merge_both_sides_test.cpp); the entry it would
  // write is put into the log by hand.
  TPwdBaseChangeRec& entry = a->ChangesLog().Add();
  entry.Action = kActionUpdate;
  entry.ItemGuid = bank->Guid();
  entry.ParentGuid = FolderAt(*a, 0)->Guid();
  entry.FieldId = kChangeAttachment;
  entry.ObjectGuid = fileGuid;
  entry.SetNewValue("note.txt");
  entry.TransactionGuid = NewGuid();

  EXPECT_EQ(MergeChanges(*b, *a), Report(0, 1, 0, 0));
  TPwdPassword* merged = RecordAt(*FolderAt(*b, 0), 0);
  ASSERT_NE(merged->Files(), nullptr);
  ASSERT_EQ(merged->Files()->Count(), 1);
  EXPECT_EQ(merged->Files()->GetItem(0).Name, "note.txt");
  EXPECT_EQ(attachment_testing::ReadContent(merged->Files()->GetItem(0)), "attached content");
}

}  // namespace
}  // namespace pelorin
