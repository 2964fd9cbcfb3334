// A shared database read again by a rescan is given the write access that the file now grants
// the logged-on user: when another program took every change right from them it becomes
// read-only and its node says so; when the rights come back, so does the write access.
#include <gtest/gtest.h>

#include <string>

#include "database/file/pwd_base.h"
#include "database/users/pwd_users.h"
#include "gui/controls/tree_view.h"
#include "shell/databases/databases_tree.h"
#include "shell/databases/view_refresh.h"
#include "shell/saving/main_window_saving_test.h"

namespace pelorin::shell {
namespace {

using testing::kTestPassword;
using testing::WriteDatabaseWithFolder;

class RescanWriteAccessTest : public testing::MainWindowSavingTest {
 protected:
  // Another program gives the user "bob" these rights and saves.
  void GrantBob(const std::string& rights) {
    TPwdBase other;
    other.SetFileName(Path("RJV1.dat"));
    other.Open(kTestPassword);
    TPwdBaseUser* bob = nullptr;
    for (int32_t i = 0; i < other.Users().Count(); ++i) {
      if (other.Users().GetItem(i)->Name() == "bob") bob = other.Users().GetItem(i);
    }
    if (bob == nullptr) {
      bob = other.Users().AddNew();
      bob->SetName("bob");
      bob->SetKind(kUserKindDatabaseUser);
    }
    bob->SetRights(rights);
    other.SetModified(true);
    other.Save();
    bob_ = bob->Guid();
    other.Close();
  }
  std::string Caption(TPwdBase& db) {
    gui::TreeNode* node = FindTreeNode(Tree(), &db);
    return node != nullptr ? node->Text() : "<no node>";
  }

  TGuid bob_{};
};

TEST_F(RescanWriteAccessTest, TheRightsOfTheFileReadAgainDecideTheWriteAccess) {
  WriteDatabaseWithFolder(Path("RJV1.dat"), "Shared", true);
  GrantBob("VIUD");
  ShowDatabases();
  TPwdBase& db = Listed(0);
  OpenAndShowMail(db);
  db.Login(bob_);
  ASSERT_TRUE(db.CanModify());

  GrantBob("V");
  RefreshTree(*mf_, true, true);
  ASSERT_TRUE(db.IsOpen());
  EXPECT_TRUE(db.ReadOnly());
  EXPECT_EQ(db.ReadOnlyReason(), kReadOnlyNoRights);
  EXPECT_EQ(Caption(db), "Shared - [Read only]");

  GrantBob("VIUD");
  RefreshTree(*mf_, true, true);
  ASSERT_TRUE(db.IsOpen());
  EXPECT_FALSE(db.ReadOnly());
  EXPECT_EQ(Caption(db), "Shared");
}

}  // namespace
}  // namespace pelorin::shell
