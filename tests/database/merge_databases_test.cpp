// Merging the changes of one copy of a database into another: adds, edits and deletes made on
// both sides arrive on the other side, already merged transactions are skipped, the later of
// two changes of one value wins, and merging a copy into itself changes nothing.
#include "database/merge_databases.h"

#include <sstream>

#include "attachments_test_support.h"
#include "model_test_support.h"

namespace pelorin {
namespace {

using namespace model_testing;

class MergeTest : public ModelTest {};

void DumpItem(std::ostringstream& out, TPwdItem& item, int depth) {
  out << std::string(static_cast<size_t>(depth) * 2, ' ') << (item.IsFolder() ? "F " : "R ")
      << GuidToString(item.Guid());
  if (item.IsFolder()) {
    auto& folder = static_cast<TPwdFolder&>(item);
    out << " '" << folder.Name() << "'\n";
    for (TPwdItem* child : folder.GetItems()->Items()) DumpItem(out, *child, depth + 1);
    return;
  }
  auto& record = static_cast<TPwdPassword&>(item);
  for (int32_t id : {0, 2, 4, 8}) out << " [" << id << "=" << Text(record, id) << "]";
  out << "\n";
}

std::string Dump(TPwdBase& base) {
  std::ostringstream out;
  DumpItem(out, base, 0);
  return out.str();
}

std::string DumpLog(TPwdBase& base) {
  std::ostringstream out;
  TPwdBaseChangesLog& log = base.ChangesLog();
  for (int32_t i = 0; i < log.Count(); ++i) {
    const TPwdBaseChangeRec& rec = log.GetItem(i);
    out << GuidToString(rec.TransactionGuid) << " " << GuidToString(rec.ItemGuid) << " "
        << int(rec.Action) << " " << rec.FieldId << " '" << OldValue(rec) << "' '" << NewValue(rec)
        << "'\n";
  }
  return out.str();
}

// Mail/ (Bank, Shop), Work/ (Wiki)
std::unique_ptr<TPwdBase> Sample() {
  auto base = NewOpenBase();
  TPwdFolder* mail = AddFolder(*base, "Mail");
  AddRecord(*mail, {{0, "Bank"}, {2, "ann"}, {8, "s3cret"}});
  AddRecord(*mail, {{0, "Shop"}, {8, "pw"}});
  TPwdFolder* work = AddFolder(*base, "Work");
  AddRecord(*work, {{0, "Wiki"}});
  base->UndoList().Clear();
  base->SetModified(false);
  return base;
}

// A second copy of the database: the same tree (same GUIDs) and the same change log.
std::unique_ptr<TPwdBase> CopyOf(TPwdBase& base) {
  auto copy = LoadTree(SaveTree(base), kPassword);
  TPwdBaseChangesLog& from = base.ChangesLog();
  for (int32_t i = 0; i < from.Count(); ++i) copy->ChangesLog().Add() = from.GetItem(i);
  copy->SetGuid(base.Guid());
  copy->SetModified(false);
  return copy;
}

// Dates the log entries from `from` on one minute apart, starting at `start` minutes.
void Stamp(TPwdBase& base, int32_t from, int start) {
  TPwdBaseChangesLog& log = base.ChangesLog();
  for (int32_t i = from; i < log.Count(); ++i)
    log.GetItem(i).Date = 46000.0 + (start + i - from) / 1440.0;
}

std::string Report(int inserted, int updated, int deleted, int denied) {
  return "Items inserted:\t" + std::to_string(inserted) + "\r\nItems updated:\t" +
         std::to_string(updated) + "\r\nItems deleted:\t" + std::to_string(deleted) +
         "\r\nAccess denied:\t" + std::to_string(denied) + "\r\n";
}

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
  // Copy A: a new record, an edit, a delete.
  AddRecord(*FolderAt(*a, 0), {{0, "Gym"}, {8, "lift"}});
  SetText(*RecordAt(*FolderAt(*a, 0), 0), 2, "bob");
  RecordAt(*FolderAt(*a, 1), 0)->Destroy();
  // Copy B: a new folder with a record, an edit, a delete.
  TPwdFolder* home = AddFolder(*b, "Home");
  AddRecord(*home, {{0, "Tv"}, {8, "1234"}});
  SetText(*RecordAt(*FolderAt(*b, 0), 1), 8, "pw2");
  const TGuid shop = RecordAt(*FolderAt(*b, 0), 1)->Guid();
  SetText(*RecordAt(*FolderAt(*b, 1), 0), 4, "notes");  // Wiki: deleted in A before this edit
  Stamp(*a, common, 100);  // every change of A before every change of B
  Stamp(*b, common, 200);

  // A's delete of Wiki is skipped in B, whose log holds a later change of Wiki.
  EXPECT_EQ(MergeChanges(*b, *a), Report(1, 1, 0, 0));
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
  // B did not log A's skipped delete of Wiki; otherwise the logs agree entry by entry.
  EXPECT_EQ(a->ChangesLog().Count(), b->ChangesLog().Count() + 1);

  // Merging again brings nothing into the tree of either copy.
  const std::string treeA = Dump(*a);
  const std::string treeB = Dump(*b);
  EXPECT_EQ(MergeChanges(*a, *b), Report(0, 0, 0, 0));
  EXPECT_EQ(Dump(*a), treeA);
  MergeChanges(*b, *a);
  EXPECT_EQ(Dump(*b), treeB);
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
  // Adding an attachment writes no change entry of its own here; the entry another copy's
  // attachment editor writes is put into the log by hand.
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
