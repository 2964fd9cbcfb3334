// The administrator's file "RJV.ini" of a database folder restricts the real main window from the
// start-up scan on, and every later scan that finds or loses the file applies it again.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "gui/menus_keys/action.h"
#include "shell/databases/restrictions.h"
#include "shell/databases/view_refresh.h"
#include "shell/mainwindow/main_form_handlers.h"
#include "shell/saving/main_window_saving_test.h"

namespace pelorin::shell {
namespace {

using testing::WriteDatabaseWithFolder;

class RestrictionsAppliedTest : public testing::MainWindowSavingTest {
 protected:
  void WriteAdminFile() {
    WriteFile(Path("RJV.ini"),
              "[Restrictions]\nDisableRestore=1\nDisableRemWizard=1\nAdminComps=elsewhere\n");
  }
  bool Restricted() {
    const bool restore_hidden = !mf_->Ui().actRestore->Visible();
    EXPECT_EQ(!mf_->Ui().actInstallWizard->Visible(), restore_hidden);
    EXPECT_EQ(CurrentRestrictions().RestoreDisabled, restore_hidden);
    return restore_hidden;
  }
};

TEST_F(RestrictionsAppliedTest, EveryScanAppliesTheFileItFindsOrLoses) {
  WriteDatabaseWithFolder(Path("RJV1.dat"), "Family");
  WriteAdminFile();
  ShowDatabases();
  EXPECT_TRUE(Restricted()) << "the start-up scan found the file";

  ASSERT_EQ(std::remove(Path("RJV.ini").c_str()), 0);
  RunCommand(*mf_, Command::kRefresh);
  EXPECT_FALSE(Restricted()) << "the Refresh command lost it";

  WriteAdminFile();
  RefreshTree(*mf_, true, true);
  EXPECT_TRUE(Restricted()) << "the rescan after a folder change found it";
}

}  // namespace
}  // namespace pelorin::shell
