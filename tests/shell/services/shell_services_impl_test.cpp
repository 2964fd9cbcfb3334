// The shell's services as the options dialog and the record window reach them: closing every
// database without questions (a modified one saved first), the options applied to the main
// window, the record window's defaults, and the selected folder an import goes into.
#include "shell/services/shell_services_impl.h"

#include <gtest/gtest.h>

#include <string>

#include "shell/program/app_options.h"
#include "shell/saving/main_window_saving_test.h"
#include "shell/timer/main_timer.h"

namespace pelorin::shell {
namespace {

using ShellServicesImplTest = testing::MainWindowSavingTest;

TEST_F(ShellServicesImplTest, CloseAllSavesTheModifiedDatabasesAndAsksNothing) {
  testing::WriteDatabaseWithFolder(Path("RJV1.dat"), "Alpha");
  testing::WriteDatabaseWithFolder(Path("RJV2.dat"), "Beta");
  ShowDatabases();
  TPwdBase& alpha = Listed(0);
  TPwdBase& beta = Listed(1);
  OpenAndShowMail(alpha);
  OpenAndShowMail(beta);
  testing::Change(alpha, "changed");
  const std::string alpha_before = ReadFile(alpha.FileName());
  const std::string beta_before = ReadFile(beta.FileName());

  ShellServicesImpl services;
  ASSERT_EQ(services.DatabaseList().size(), 2u);
  services.CloseAllDatabases();

  EXPECT_FALSE(alpha.IsOpen());
  EXPECT_FALSE(beta.IsOpen());
  EXPECT_NE(ReadFile(alpha.FileName()), alpha_before);
  EXPECT_EQ(ReadFile(beta.FileName()), beta_before);
  EXPECT_EQ(testing::FilesIn(backups_).size(), 1u);
}

TEST_F(ShellServicesImplTest, TheOptionsReachTheProgramAndTheRecordWindow) {
  WriteFile(program_ + "/pelorin.ini",
            "[Options]\nDefExpTimeEnabled=1\nDefExpTime=30\nDefShowPassword=1\nAutoClose=0\n");
  FreeAppSettings();
  ShellServicesImpl services;
  services.ApplySettings();
  EXPECT_EQ(AppOptions().AutoCloseTimeout, 0u);
  EXPECT_TRUE(services.DefExpTimeEnabled());
  EXPECT_EQ(services.DefExpTime(), 30);
  EXPECT_TRUE(services.DefShowPassword());
  EXPECT_EQ(services.MainForm(), mf_->Ui().Form);
  EXPECT_EQ(services.BackupFolder(), backups_);
}

TEST_F(ShellServicesImplTest, TheSelectedFolderIsTheTreeSelectionsFolderOrDatabase) {
  ShellServicesImpl services;
  TPwdBase& db = OpenTheDatabase("Alpha");
  TPwdFolder* mail = services.SelectedTreeFolder();
  ASSERT_NE(mail, nullptr);
  EXPECT_EQ(mail->Name(), "Mail");
  EXPECT_EQ(mail->GetBase(), &db);
  Tree().Select(FindTreeNode(Tree(), &db));
  App().ProcessMessages();
  EXPECT_EQ(services.SelectedTreeFolder(), &db);
}

}  // namespace
}  // namespace pelorin::shell
