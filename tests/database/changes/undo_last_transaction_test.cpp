// Undo of the last transaction: the whole tree (GUIDs, names, values, icons, field lists) and
// the change log return to what they were before it, with every item at its former position.
#include <sstream>

#include "database/support/model_test_support.h"
#include "database/users/permissions.h"
#include "database/users/pwd_users.h"

namespace pelorin {
namespace {

using namespace model_testing;

class UndoTest : public ModelTest {};

void DumpItem(std::ostringstream& out, TPwdItem& item, int depth) {
  out << std::string(static_cast<size_t>(depth) * 2, ' ') << (item.IsFolder() ? "F " : "R ")
      << GuidToString(item.Guid()) << " icon " << item.Icon()
      << (item.InheritsPermissions() ? "" : " own-perms");
  if (item.IsFolder()) {
    auto& folder = static_cast<TPwdFolder&>(item);
    out << " '" << folder.Name() << "'";
    if (folder.HasOwnFields()) {
      for (const auto& f : folder.OwnFields()->Fields())
        out << " {" << f->Id() << ":" << f->Name() << "}";
    }
    out << "\n";
    for (TPwdItem* child : folder.GetItems()->Items()) DumpItem(out, *child, depth + 1);
    return;
  }
  auto& record = static_cast<TPwdPassword&>(item);
  for (const auto& f : record.GetFields()->Fields()) {
    out << " [" << f->Id() << "=" << Text(record, f->Id()) << "]";
  }
  out << "\n";
}

std::string Dump(TPwdBase& base) {
  std::ostringstream out;
  DumpItem(out, base, 0);
  return out.str();
}

// Mail/ (Bank, Shop, Old/ (Note)), Work/ (Wiki)
std::unique_ptr<TPwdBase> Sample() {
  auto base = NewOpenBase();
  TPwdFolder* mail = AddFolder(*base, "Mail");
  AddRecord(*mail, {{0, "Bank"}, {2, "ann"}, {8, "s3cret"}});
  AddRecord(*mail, {{0, "Shop"}, {8, "pw"}});
  TPwdFolder* old = AddFolder(*mail, "Old");
  AddRecord(*old, {{0, "Note"}, {4, "text"}});
  TPwdFolder* work = AddFolder(*base, "Work");
  AddRecord(*work, {{0, "Wiki"}});
  base->UndoList().Clear();
  base->SetModified(false);
  return base;
}

TEST_F(UndoTest, DeletingAFolderWithChildrenIsUndoneExactly) {
  auto base = Sample();
  const std::string before = Dump(*base);
  const int32_t logBefore = base->ChangesLog().Count();
  const int32_t records = base->AllRecords().Count();
  TPwdFolder* mail = FolderAt(*base, 0);
  const TGuid mailGuid = mail->Guid();

  base->GetItems()->Delete(0);
  EXPECT_NE(Dump(*base), before);
  EXPECT_EQ(base->UndoList().Count(), 5);  // 3 records, 2 folders, children first
  EXPECT_GT(base->ChangesLog().Count(), logBefore);

  base->SetModified(false);
  TPwdItem* select = base->UndoList().Undo();
  EXPECT_EQ(Dump(*base), before);  // same GUIDs, names, values, order
  EXPECT_EQ(base->ChangesLog().Count(), logBefore);
  EXPECT_EQ(base->AllRecords().Count(), records);
  EXPECT_TRUE(base->UndoList().Empty());
  EXPECT_TRUE(base->Modified());
  ASSERT_NE(select, nullptr);
  EXPECT_EQ(select->Guid(), mailGuid);          // a folder wins over the records
  EXPECT_EQ(base->UndoList().Undo(), nullptr);  // nothing left
}

TEST_F(UndoTest, ADeletedItemReturnsToItsFormerPosition) {
  auto base = Sample();
  const std::string before = Dump(*base);
  TPwdFolder* mail = FolderAt(*base, 0);
  mail->GetItems()->Delete(1);  // Shop, between Bank and Old
  TPwdItem* back = base->UndoList().Undo();
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(mail->GetItems()->IndexOf(back), 1);
  EXPECT_EQ(Dump(*base), before);
}

TEST_F(UndoTest, EditsOfFieldsNamesAndIconsAreUndoneOneTransactionAtATime) {
  auto base = Sample();
  TPwdFolder* mail = FolderAt(*base, 0);
  TPwdPassword* bank = RecordAt(*mail, 0);
  const std::string original = Dump(*base);
  const int32_t logOriginal = base->ChangesLog().Count();

  bank->Edit();
  bank->GetFields()->FindById(8)->SetAsText("changed");
  bank->GetFields()->FindById(2)->SetAsText("");
  bank->SetIcon(7);
  bank->Post();
  const std::string afterFirst = Dump(*base);
  const int32_t logAfterFirst = base->ChangesLog().Count();
  SetText(*bank, 0, "Bank 2");
  mail->Edit();
  mail->SetName("Post");
  mail->Post();
  base->Edit();
  base->OwnFields()->FindById(0)->SetName("Caption");
  base->Post();
  EXPECT_EQ(base->UndoList().Count(), 4);

  EXPECT_EQ(base->UndoList().Undo(), base.get());  // the root's field list
  EXPECT_EQ(base->OwnFields()->FindById(0)->Name(), "Title");
  EXPECT_EQ(base->UndoList().Undo(), mail);
  EXPECT_EQ(mail->Name(), "Mail");
  EXPECT_EQ(base->UndoList().Undo(), bank);
  EXPECT_EQ(Dump(*base), afterFirst);
  EXPECT_EQ(base->ChangesLog().Count(), logAfterFirst);
  EXPECT_EQ(base->UndoList().Undo(), bank);
  EXPECT_EQ(Dump(*base), original);
  EXPECT_EQ(base->ChangesLog().Count(), logOriginal);
}

TEST_F(UndoTest, UndoingInsertionsFreesTheItemsAndSelectsTheirParent) {
  auto base = Sample();
  const std::string before = Dump(*base);
  TPwdFolder* work = FolderAt(*base, 1);
  TPwdPassword* added = AddRecord(*work, {{0, "New"}});
  (void)added;
  EXPECT_EQ(base->UndoList().Undo(), work);
  EXPECT_EQ(Dump(*base), before);

  // A folder and a record inside it in one transaction (as a copy makes them): the record's
  // parent is freed too, so the selection moves up to the root instead of pointing to it.
  auto* folder =
      static_cast<TPwdFolder*>(work->GetItems()->AddNew(kItemTypeFolder, false, nullptr));
  folder->SetName("Copy");
  folder->Post();
  const TGuid t = base->UndoList().GetItem(base->UndoList().Count() - 1)->TransactionGuid();
  auto* inner =
      static_cast<TPwdPassword*>(folder->GetItems()->AddNew(kItemTypeRecord, false, nullptr));
  inner->SetTransactionGuid(t);
  inner->GetFields()->FindById(0)->SetAsText("Inner");
  inner->Post();
  EXPECT_EQ(base->UndoList().GetItem(base->UndoList().Count() - 1)->TransactionGuid(), t);
  TPwdItem* select = base->UndoList().Undo();
  EXPECT_EQ(select, work);  // never the freed folder (the sanitizer checks every use)
  EXPECT_EQ(select->IsFolder(), true);
  EXPECT_EQ(Dump(*base), before);
}

TEST_F(UndoTest, UndoWaitsForAnOpenEditAndSkipsLostTargets) {
  auto base = Sample();
  TPwdFolder* work = FolderAt(*base, 1);
  TPwdPassword* wiki = RecordAt(*work, 0);
  SetText(*wiki, 0, "Wiki 2");
  // An open edit has an entry without transaction: Undo would reach into the one before.
  wiki->Edit();
  wiki->GetFields()->FindById(0)->SetAsText("Wiki 3");
  EXPECT_FALSE(base->UndoList().CanUndo());
  EXPECT_EQ(base->UndoList().Undo(), nullptr);
  EXPECT_EQ(base->UndoList().Count(), 2);
  wiki->Post();
  EXPECT_TRUE(base->UndoList().CanUndo());
  EXPECT_EQ(base->UndoList().Undo(), wiki);
  EXPECT_EQ(Text(*wiki, 0), "Wiki 2");

  // A deleted record whose folder is gone by now: its entry goes, nothing is restored.
  work->GetItems()->Delete(0);
  {
    TPwdUpdateScope quiet(base.get());
    base->GetItems()->Delete(1);  // the folder, without trace
  }
  const std::string before = Dump(*base);
  EXPECT_EQ(base->UndoList().Undo(), nullptr);
  EXPECT_EQ(Dump(*base), before);
  EXPECT_EQ(base->UndoList().Count(), 1);
}

TEST_F(UndoTest, AnUndoneDeletionComesBackWithInheritedPermissionsAndWithoutLogging) {
  auto base = Sample();
  TPwdFolder* work = FolderAt(*base, 1);
  TPwdPassword* wiki = RecordAt(*work, 0);
  const TGuid guid = wiki->Guid();
  wiki->SetInheritPermissions(false);
  base->SetLogChanges(false);
  const int32_t log = base->ChangesLog().Count();
  work->GetItems()->Delete(0);
  EXPECT_EQ(base->ChangesLog().Count(), log);  // not logged, still undoable
  ASSERT_EQ(base->UndoList().Count(), 1);
  TPwdItem* back = base->UndoList().Undo();
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Guid(), guid);
  EXPECT_TRUE(back->InheritsPermissions());
  EXPECT_EQ(Text(*static_cast<TPwdPassword*>(back), 0), "Wiki");
  // A later change of the restored record starts a transaction of its own.
  EXPECT_TRUE(back->TransactionGuid().IsNull());
}

TEST_F(UndoTest, UndoChecksNoRightsOfTheSession) {
  auto base = Sample();
  TPwdBaseUser* clerk = base->Users().AddNew();
  clerk->SetName("clerk");
  clerk->SetRights("D");
  base->Login(clerk->Guid());
  const std::string before = Dump(*base);
  FolderAt(*base, 1)->GetItems()->Delete(0);
  EXPECT_THROW(FolderAt(*base, 1)->GetItems()->AddNew(kItemTypeRecord, false, nullptr), Exception);
  ASSERT_NE(base->UndoList().Undo(), nullptr);  // re-creating needs no "I"
  EXPECT_EQ(Dump(*base), before);
}

}  // namespace
}  // namespace pelorin
