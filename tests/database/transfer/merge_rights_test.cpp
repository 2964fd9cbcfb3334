// Merging into a database whose session is not an administrator: every change the session may
// not make, and every item that one of the sessions cannot see, counts in "Access denied" and
// leaves the target's tree as it was.
#include <functional>

#include "database/support/merge_test_support.h"
#include "database/users/permissions.h"
#include "database/users/pwd_users.h"

namespace pelorin {
namespace {

using namespace merge_testing;

// The item's own permissions list with exactly this entry.
void OnlyEntry(TPwdItem& item, const TGuid& guid, const std::string& allowed,
               const std::string& denied) {
  item.SetInheritPermissions(false);
  item.Permissions()->Clear();
  item.Permissions()->AddNew(guid, allowed, denied);
}

TEST_F(MergeTest, RefusedChangesCountAsAccessDeniedAndChangeNothing) {
  struct TCase {
    const char* name;
    // The source's change (its session: the default administrator).
    std::function<void(TPwdBase& source)> change;
    // Restrictions in the target for the session `clerk`, or in the source for its own session.
    std::function<void(TPwdBase& target, const TGuid& clerk)> restrictTarget;
    std::function<void(TPwdBase& source)> restrictSource;
    int denied;  // runs refused
  };
  const TGuid nobody = NewGuid();
  const TCase cases[] = {
      {"insert refused on the parent",
       [](TPwdBase& s) {
         AddRecord(*FolderAt(s, 1), {{0, "New"}});
       },
       [](TPwdBase& t, const TGuid& clerk) { OnlyEntry(*FolderAt(t, 1), clerk, "IUDV", "I"); },
       nullptr, 1},
      {"insert of a folder refused on the root",
       [](TPwdBase& s) {
         AddRecord(*AddFolder(s, "Home"), {{0, "Tv"}});
       },
       // The folder's insert, and the record's, whose parent cannot be made.
       [](TPwdBase& t, const TGuid& clerk) { OnlyEntry(t, clerk, "UDV", ""); }, nullptr, 2},
      {"update refused", [](TPwdBase& s) { SetText(*RecordAt(*FolderAt(s, 0), 0), 2, "bob"); },
       [](TPwdBase& t, const TGuid& clerk) {
         OnlyEntry(*RecordAt(*FolderAt(t, 0), 0), clerk, "IUDV", "U");
       },
       nullptr, 1},
      {"delete refused", [](TPwdBase& s) { RecordAt(*FolderAt(s, 1), 0)->Destroy(); },
       [](TPwdBase& t, const TGuid& clerk) {
         OnlyEntry(*RecordAt(*FolderAt(t, 1), 0), clerk, "IUDV", "D");
       },
       nullptr, 1},
      {"target item the session cannot see",
       [](TPwdBase& s) { SetText(*RecordAt(*FolderAt(s, 0), 1), 8, "pw2"); },
       [nobody](TPwdBase& t, const TGuid&) {
         OnlyEntry(*RecordAt(*FolderAt(t, 0), 1), nobody, "IUDV", "");
       },
       nullptr, 1},
      {"source item its session cannot see",
       [](TPwdBase& s) { SetText(*RecordAt(*FolderAt(s, 0), 1), 8, "pw2"); }, nullptr,
       [nobody](TPwdBase& s) { OnlyEntry(*RecordAt(*FolderAt(s, 0), 1), nobody, "IUDV", ""); }, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto a = Sample();
    auto b = CopyOf(*a);
    TPwdBaseUser* clerk = b->Users().AddNew();
    clerk->SetName("clerk");
    clerk->SetRights("IUDV");
    c.change(*a);
    {
      // The restrictions are set up as the database itself would load them.
      TPwdUpdateScope loadingB(b.get());
      TPwdUpdateScope loadingA(a.get());
      if (c.restrictTarget) c.restrictTarget(*b, clerk->Guid());
      if (c.restrictSource) c.restrictSource(*a);
    }
    b->Login(clerk->Guid());
    ASSERT_FALSE(b->HasRight("A", true));
    ASSERT_FALSE(RecordAt(*FolderAt(*b, 0), 0)->HasRight("A", true));
    const std::string tree = Dump(*b);
    const std::string log = DumpLog(*b);

    EXPECT_EQ(MergeChanges(*b, *a), Report(0, 0, 0, c.denied));
    EXPECT_EQ(Dump(*b), tree);
    EXPECT_EQ(DumpLog(*b), log);
    EXPECT_TRUE(b->LogChanges());
    // Refused again at the next merge, and still nothing changes.
    EXPECT_EQ(MergeChanges(*b, *a), Report(0, 0, 0, c.denied));
    EXPECT_EQ(Dump(*b), tree);
  }
}

// What the session may do is merged, and logged, though it may not change the database's
// settings (switching the log off for the merge is the engine's own business).
TEST_F(MergeTest, ASessionThatIsNoAdministratorMergesWhatItMayChange) {
  auto a = Sample();
  auto b = CopyOf(*a);
  TPwdBaseUser* clerk = b->Users().AddNew();
  clerk->SetName("clerk");
  clerk->SetRights("IUDV");
  b->Login(clerk->Guid());
  const int32_t common = a->ChangesLog().Count();
  SetText(*RecordAt(*FolderAt(*a, 0), 0), 2, "bob");
  AddRecord(*FolderAt(*a, 1), {{0, "New"}});
  const int32_t logged = b->ChangesLog().Count();
  EXPECT_EQ(MergeChanges(*b, *a), Report(1, 1, 0, 0));
  EXPECT_EQ(Text(*RecordAt(*FolderAt(*b, 0), 0), 2), "bob");
  EXPECT_EQ(FolderAt(*b, 1)->GetItems()->Count(), 2);
  EXPECT_EQ(b->ChangesLog().Count(), logged + a->ChangesLog().Count() - common);
  EXPECT_TRUE(b->LogChanges());
}

}  // namespace
}  // namespace pelorin
