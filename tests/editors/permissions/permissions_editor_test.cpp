/*
 * Drives a PermissionsEditor over a small folder tree and checks both what it shows and what
 * reaches the database. The editor works on its own entries: box changes stay with the shown row
 * until the selection moves or Accept runs, and ApplyPermissions then carries the entries to the
 * item. Tests that store a change therefore call Accept before ApplyPermissions, then look at the
 * item's own list or the base's modified flag. Entries are addressed by index, in the order in
 * which the fixture adds them.
 */
#include "editors/permissions/permissions_editor.h"

#include <gtest/gtest.h>

#include "database/support/model_test_support.h"
#include "database/users/pwd_users.h"

namespace pelorin::editors {
namespace {

using namespace model_testing;

// The default user (administrator), the group Editors (IUD), alice (IUV, member of Editors)
// and boss (A). Shared has its own list (Editors IU, alice V denied M, one GUID of nobody);
// Note below it inherits, Private has its own list and the record Diary below it too.
class PermissionsEditorTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    base = NewOpenBase();
    editors = AddUser("Editors", "IUD", kUserKindDatabaseGroup);
    alice = AddUser("alice", "IUV", kUserKindDatabaseUser);
    boss = AddUser("boss", "A", kUserKindWindowsUser);
    alice->GetMembership().Add(editors);
    shared = AddFolder(*base, "Shared");
    note = AddRecord(*shared, {{0, "Note"}});
    priv = AddFolder(*shared, "Private");
    diary = AddRecord(*priv, {{0, "Diary"}});
    shared->SetInheritPermissions(false);
    // Emptying the list first makes the three entries below indices 0, 1 and 2, which the tests
    // rely on.
    shared->Permissions()->Clear();
    shared->Permissions()->AddNew(editors->Guid(), "IU", "");
    shared->Permissions()->AddNew(alice->Guid(), "V", "M");
    shared->Permissions()->AddNew(NewGuid(), "I", "");
    // Both levels below Shared stop inheriting, or the reset test could not tell a reset of one
    // level from a reset of all.
    priv->SetInheritPermissions(false);
    diary->SetInheritPermissions(false);
    // Clears what the setup may have marked, so that a later Modified() speaks only of what the
    // test did.
    base->SetModified(false);
  }

  TPwdBaseUser* AddUser(const std::string& name, const std::string& rights, uint8_t kind) {
    TPwdBaseUser* user = base->Users().AddNew();
    user->SetName(name);
    user->SetKind(kind);
    user->SetRights(rights);
    return user;
  }

  std::unique_ptr<TPwdBase> base;
  TPwdBaseUser* editors = nullptr;
  TPwdBaseUser* alice = nullptr;
  TPwdBaseUser* boss = nullptr;
  TPwdFolder* shared = nullptr;
  TPwdItem* note = nullptr;
  TPwdFolder* priv = nullptr;
  TPwdItem* diary = nullptr;
};

TEST_F(PermissionsEditorTest, RowsNameTheUsersAndTheFirstIsShown) {
  PermissionsEditor editor(*shared, false);
  ASSERT_EQ(editor.Rows().size(), 3u);
  EXPECT_EQ(editor.Rows()[0].text, "Editors");
  EXPECT_EQ(editor.Rows()[0].kind, kUserKindDatabaseGroup);
  EXPECT_EQ(editor.Rows()[1].text, "alice");
  // The third GUID matches no user, so its row gets the placeholder text and kind 0 instead of
  // being dropped.
  EXPECT_EQ(editor.Rows()[2].text, kUnknownPermissionUser);
  EXPECT_EQ(editor.Rows()[2].kind, 0);
  EXPECT_EQ(editor.Selected(), 0);
  EXPECT_TRUE(editor.Boxes().allow[0].checked);
  EXPECT_TRUE(editor.Boxes().allow[0].enabled);
  EXPECT_TRUE(editor.AddEnabled());
  EXPECT_TRUE(editor.RemoveEnabled());
  EXPECT_TRUE(editor.ResetEnabled());
  PermissionsEditor record(*note, false);
  EXPECT_FALSE(record.ResetEnabled());
}

TEST_F(PermissionsEditorTest, ShownBoxesReachTheirEntryOnSelectionAndOkOnly) {
  PermissionsEditor editor(*shared, false);
  editor.SetAllow(3, true);  // V for Editors
  // Leaving row 0 writes its boxes back: IU with V ticked becomes IUV.
  editor.Select(1);
  EXPECT_EQ(editor.Entries().GetItem(0)->Rights(), "IUV");
  editor.SetDeny(4, false);  // alice's M no longer denied
  editor.SetDeny(0, true);
  editor.Accept();
  EXPECT_EQ(editor.Entries().GetItem(1)->DeniedRights(), "I");
  // The database's own list is untouched until the change is applied.
  EXPECT_EQ(shared->Permissions()->GetItem(0)->Rights(), "IU");
  EXPECT_FALSE(base->Modified());
  ApplyPermissions(editor, *shared);
  EXPECT_EQ(shared->Permissions()->GetItem(0)->Rights(), "IUV");
  EXPECT_EQ(shared->Permissions()->GetItem(1)->DeniedRights(), "I");
  EXPECT_EQ(shared->Permissions()->Count(), 3);
  EXPECT_TRUE(base->Modified());
}

TEST_F(PermissionsEditorTest, UnchangedEntriesLeaveTheDatabaseUnmodified) {
  PermissionsEditor editor(*shared, false);
  // Moving away and back writes the boxes to their entries, so the test passes only if unticked
  // changes yield equal entries and the apply does not mark the base for them.
  editor.Select(1);
  editor.Select(0);
  editor.Accept();
  ApplyPermissions(editor, *shared);
  EXPECT_FALSE(base->Modified());
}

TEST_F(PermissionsEditorTest, AddOffersTheUnlistedAndStartsWithEffectiveRights) {
  PermissionsEditor editor(*shared, false);
  const std::vector<TPwdBaseUser*> offered = editor.SelectableUsers();
  // Four users exist and two are listed, Editors and alice; the unknown GUID hides nobody.
  ASSERT_EQ(offered.size(), 2u);
  EXPECT_EQ(offered[0], base->Users().GetItem(0));  // the default user is offered too
  EXPECT_EQ(offered[1], boss);
  editor.Add(offered);
  ASSERT_EQ(editor.Rows().size(), 5u);
  EXPECT_EQ(editor.Selected(), 4);
  EXPECT_EQ(editor.Rows()[4].text, "boss");
  EXPECT_EQ(editor.Rows()[4].kind, kUserKindWindowsUser);
  EXPECT_EQ(editor.Entries().GetItem(4)->Rights(), boss->GetRights());
  // An administrator's entry is all allowed: only its Deny boxes are open.
  EXPECT_TRUE(editor.Boxes().allow[7].checked);
  EXPECT_FALSE(editor.Boxes().allow[7].enabled);
  EXPECT_TRUE(editor.SelectableUsers().empty());

  // alice's effective rights (her own merged with Editors') become the allowed letters.
  PermissionsEditor record(*diary, false);
  record.Add({alice});
  EXPECT_EQ(record.Entries().GetItem(record.Selected())->Rights(), alice->GetRights());
  // D can only come from Editors (IUD), since alice's own rights are IUV; this proves that the
  // merge took part.
  EXPECT_NE(alice->GetRights().find('D'), std::string::npos);
}

TEST_F(PermissionsEditorTest, RemoveDropsTheShownStatesAndSelectsTheNeighbour) {
  PermissionsEditor editor(*shared, false);
  editor.Select(2);
  // This tick is pending when the row is removed; written back late it could land in alice's
  // entry, which must still read V.
  editor.SetAllow(7, true);
  editor.Remove();
  EXPECT_EQ(editor.Selected(), 1);
  EXPECT_EQ(editor.Entries().Count(), 2);
  EXPECT_EQ(editor.Entries().GetItem(1)->Rights(), "V");
  editor.Select(0);
  // With the first row gone alice moves up to index 0, so the selection keeps its number but shows
  // another entry.
  editor.Remove();
  EXPECT_EQ(editor.Selected(), 0);
  EXPECT_EQ(editor.Rows()[0].text, "alice");
  editor.Remove();
  EXPECT_EQ(editor.Selected(), -1);
  EXPECT_FALSE(editor.RemoveEnabled());
  EXPECT_FALSE(editor.Boxes().deny[0].enabled);
}

TEST_F(PermissionsEditorTest, InheritanceTakesTheParentsEntriesAndLocksTheBoxes) {
  PermissionsEditor editor(*note, false);
  EXPECT_TRUE(editor.Inherit());
  EXPECT_FALSE(editor.AddEnabled());
  EXPECT_FALSE(editor.Boxes().deny[0].enabled);
  EXPECT_EQ(editor.Rows().size(), 3u);
  editor.SetInherit(false);
  EXPECT_TRUE(editor.AddEnabled());
  EXPECT_TRUE(editor.Boxes().allow[0].enabled);
  editor.SetAllow(0, false);
  editor.Accept();
  ApplyPermissions(editor, *note);
  ASSERT_FALSE(note->InheritsPermissions());
  EXPECT_EQ(note->Permissions()->GetItem(0)->Rights(), "U");
  EXPECT_EQ(shared->Permissions()->GetItem(0)->Rights(), "IU");
  EXPECT_TRUE(base->Modified());

  // Back to inherited: the edits of the shown entry are dropped, the parent's list is shown.
  base->SetModified(false);
  PermissionsEditor again(*note, false);
  again.SetAllow(1, false);
  again.SetInherit(true);
  // Note's own list held U at this point, so IU can only be the parent's entry.
  EXPECT_EQ(again.Entries().GetItem(0)->Rights(), "IU");
  again.Accept();
  ApplyPermissions(again, *note);
  EXPECT_TRUE(note->InheritsPermissions());
  EXPECT_TRUE(base->Modified());
}

TEST_F(PermissionsEditorTest, ResetOfChildrenReachesEveryLevel) {
  PermissionsEditor editor(*shared, false);
  editor.SetResetChildren(true);
  editor.Accept();
  ApplyPermissions(editor, *shared);
  EXPECT_TRUE(priv->InheritsPermissions());
  EXPECT_TRUE(diary->InheritsPermissions());
  EXPECT_FALSE(shared->InheritsPermissions());
  EXPECT_TRUE(base->Modified());
}

TEST_F(PermissionsEditorTest, ReadOnlyShowsEverythingDisabled) {
  PermissionsEditor editor(*shared, true);
  EXPECT_FALSE(editor.InheritEnabled());
  EXPECT_FALSE(editor.ResetEnabled());
  EXPECT_FALSE(editor.AddEnabled());
  EXPECT_FALSE(editor.RemoveEnabled());
  for (size_t row = 0; row < kItemRightRows; ++row) {
    EXPECT_FALSE(editor.Boxes().allow[row].enabled);
    EXPECT_FALSE(editor.Boxes().deny[row].enabled);
  }
  // The setters are called although their boxes are disabled: read-only has to hold in the editor
  // itself, not just in the controls.
  editor.SetAllow(0, false);
  editor.SetInherit(true);
  editor.Accept();
  EXPECT_EQ(editor.Entries().GetItem(0)->Rights(), "IU");
  EXPECT_FALSE(editor.Inherit());
}

}  // namespace
}  // namespace pelorin::editors
