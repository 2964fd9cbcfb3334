// The permissions dialog on screen: its boxes follow the shown entry, "Add..." goes through the
// "Select users" dialog, and EditPermissions applies only an OK that got the lock.
#include "editors/permissions/permissions_dialog.h"

#include <gtest/gtest.h>

#include "database/support/model_test_support.h"
#include "database/users/pwd_users.h"
#include "editors/editors_test_support.h"
#include "editors/permissions/select_users_dialog.h"
#include "gui/controls/button.h"
#include "gui/controls/list_view.h"
#include "gui/dialogs/modal_script.h"
#include "gui/forms/form.h"
#include "gui/forms/layout_check.h"
#include "gui/services/shell_services.h"

namespace pelorin {
namespace {

using namespace model_testing;

// Counts the lock calls; the lock is granted as configured.
class CountingShell : public gui::ShellServices {
 public:
  bool grant = true;
  int locks = 0;
  int unlocks = 0;
  bool LockDatabase(TPwdBase&, int, bool) override {
    // A refused request counts too, so a test can tell a refused lock from one never requested.
    ++locks;
    return grant;
  }
  void UnlockDatabase(TPwdBase&, bool) override { ++unlocks; }
  bool ReloadIfChangedByOthers(TPwdBase&) override { return false; }
};

// Each test starts with a folder that has its own permissions and a single entry for the Editors
// group, plus the user alice, who has no entry there yet.
class PermissionsDialogTest : public testing::DialogTest {
 protected:
  void SetUp() override {
    testing::DialogTest::SetUp();
    RegisterDefaultCryptAlgorithms();
    base = NewOpenBase();
    editors = base->Users().AddNew();
    editors->SetName("Editors");
    editors->SetKind(kUserKindDatabaseGroup);
    editors->SetRights("IUD");
    alice = base->Users().AddNew();
    alice->SetName("alice");
    alice->SetDescription("Alice Archer");
    alice->SetRights("IV");
    folder = AddFolder(*base, "Shared");
    folder->SetInheritPermissions(false);
    // Leaves the group as item 0, so that a user added later is item 1, whatever the list held
    // before.
    folder->Permissions()->Clear();
    folder->Permissions()->AddNew(editors->Guid(), "IU", "D");
    // Comes last because the setup itself changes the base; the tests read Modified() to see
    // whether the dialog applied anything.
    base->SetModified(false);
  }
  std::unique_ptr<TPwdBase> base;
  TPwdBaseUser* editors = nullptr;
  TPwdBaseUser* alice = nullptr;
  TPwdFolder* folder = nullptr;
};

TEST_F(PermissionsDialogTest, AddThroughSelectUsersAndOk) {
  CountingShell shell;
  // The answer is queued before EditPermissions runs, because that call does not return until the
  // dialog is closed. The inner answer is queued from inside the outer one, right before the click
  // on "Add..." opens the second dialog.
  gui::QueueModalAnswer([&](gui::Form& form) {
    EXPECT_EQ(form.Caption(), "Shared permissions");
    // "Add...": the select dialog lists the default user and alice, and alice is picked.
    gui::QueueModalAnswer([&](gui::Form& select) {
      EXPECT_EQ(select.Caption(), "Select users");
      auto* list = static_cast<gui::ListView*>(select.FindChild("UsersList"));
      ASSERT_NE(list, nullptr);
      ASSERT_EQ(list->RowCount(), 2);
      EXPECT_EQ(list->CellText(1, 1), "Alice Archer");
      // Deselecting the default user leaves alice as the one selected row; the count of 2 entries
      // checked after OK depends on that.
      list->SetSelected(0, false);
      list->SetCurrentRow(1);
      list->SetSelected(1, true);
      ASSERT_TRUE(gui::ClickButton(select, "OK"));
    });
    ASSERT_TRUE(gui::ClickButton(form, "Add..."));
    ASSERT_TRUE(gui::ClickButton(form, "OK"));
  });
  ASSERT_TRUE(EditPermissions(*folder, "Shared", false, shell));
  EXPECT_EQ(shell.locks, 1);
  // The lock is still held after a successful edit; EditPermissions does not give it back.
  EXPECT_EQ(shell.unlocks, 0);
  ASSERT_EQ(folder->Permissions()->Count(), 2);
  EXPECT_EQ(folder->Permissions()->GetItem(1)->Guid(), alice->Guid());
  // Her effective rights ("-IV"), stored back from the boxes at OK in row order.
  EXPECT_EQ(alice->GetRights(), "-IV");
  EXPECT_EQ(folder->Permissions()->GetItem(1)->Rights(), "IV");
  EXPECT_TRUE(base->Modified());
}

TEST_F(PermissionsDialogTest, CancelReadOnlyAndRefusedLockGiveFalse) {
  struct Case {
    const char* what;
    const char* button;
    bool read_only;
    bool grant;
    int locks;
  };
  for (const Case& c :
       {Case{"cancel", "Cancel", false, true, 0}, Case{"read-only OK", "OK", true, true, 0},
        Case{"refused lock", "OK", false, false, 1}}) {
    SCOPED_TRACE(c.what);
    CountingShell shell;
    shell.grant = c.grant;
    gui::QueueModalAnswer([&](gui::Form& form) {
      if (!c.read_only) {
        // Leaves a pending change in the dialog, so that the check of InheritsPermissions() below
        // fails if a cancelled or refused edit still reaches the folder. The read-only dialog gets
        // its OK without a change.
        ASSERT_TRUE(gui::ClickButton(form, "Permissions are inherited from parent object"));
      }
      ASSERT_TRUE(gui::ClickButton(form, c.button));
    });
    EXPECT_FALSE(EditPermissions(*folder, "Shared", c.read_only, shell));
    EXPECT_EQ(shell.locks, c.locks);
    EXPECT_EQ(shell.unlocks, 0);
    EXPECT_FALSE(folder->InheritsPermissions());
    EXPECT_FALSE(base->Modified());
  }
}

TEST_F(PermissionsDialogTest, Rendered) {
  for (const bool read_only : {false, true}) {
    // No answer is queued here, since the test shows the form itself and does not run it modally.
    auto d = ShowPermissionsDialog(nullptr, *folder, "Shared", read_only);
    d->Form->Show();
    Render(*d->Form, read_only ? "permissions_dialog_read_only" : "permissions_dialog");
    for (const std::string& p : gui::FindLayoutProblems(*d->Form)) ADD_FAILURE() << p;
  }
  auto select = ShowSelectUsers(nullptr);
  AddSelectableUser(*select, *alice);
  AddSelectableUser(*select, *editors);
  select->Form->Show();
  // OK follows the list: it is enabled once users were added and disabled in the empty dialog
  // below.
  EXPECT_TRUE(select->OkButton->Enabled());
  Render(*select->Form, "select_users_dialog");
  auto empty = ShowSelectUsers(nullptr);
  empty->Form->Show();
  EXPECT_FALSE(empty->OkButton->Enabled());
}

}  // namespace
}  // namespace pelorin
