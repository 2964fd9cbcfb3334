/*
 * Checks that an install with offline access gives the logged-on Windows account a database user
 * with a password in the device's copy. Each test starts from a saved database holding one Windows
 * user, opens it as db_, optionally logs that user on, and runs RunInstall. The scripted shell_
 * answers the password prompt and records it in shell_.calls. The results are read by opening the
 * device file as a separate database.
 */
#include <gtest/gtest.h>

#include "database/users/pwd_users.h"
#include "integration/portable_install/install_run.h"
#include "portable_install_test_support.h"

namespace pelorin {
namespace {

class PortableInstallOfflineUserTest : public testing::PortableInstallTest {
 protected:
  // The database is written and closed through one object and opened again through another, so db_
  // starts from what the file holds. alice_ keeps the GUID, which the logon and the later
  // comparison need.
  void SetUp() override {
    PortableInstallTest::SetUp();
    if (HasFatalFailure()) return;
    TPwdBase base;
    base.SetFileName(bases_ + "/RJV1.dat");
    base.SetPassword(testing::kInstallTestPassword);
    base.SetName("Home");
    TPwdBaseUser* alice = base.Users().AddNew();
    alice->SetName("HOST\\alice");
    alice->SetKind(kUserKindWindowsUser);
    alice->SetRights("VM");
    alice->SetDescription("Alice at home");
    alice_ = alice->Guid();
    base.Save();
    base.Close();
    db_ = std::make_unique<TPwdBase>(TPwdBase::ForFile{});
    db_->SetFileName(bases_ + "/RJV1.dat");
    db_->Open(testing::kInstallTestPassword);
  }
  void TearDown() override {
    db_->Close();
    PortableInstallTest::TearDown();
  }
  // The account logs on as the shell's automatic logon does it: no password of its own.
  void LogOnAlice() {
    db_->Login(alice_);
    db_->SetUserName("HOST\\alice");
  }
  // Installing to the root of the drive puts the copy at device_ + "/RJV1.dat", where DeviceCopy
  // looks for it. With sync off and quick on, a second run replaces that copy without
  // synchronising or asking.
  InstallRequest Request() {
    InstallRequest r;
    r.options.drive = device_;
    r.options.install_to_folder = false;
    r.options.offline_access = true;
    r.options.sync = false;
    r.offline_box_visible = true;
    r.program.module_file = program_ + "/pelorin";
    r.program.program_folder = program_;
    r.databases = {db_.get()};
    r.quick = true;
    return r;
  }
  // The users of the device copy, opened with the database password.
  std::unique_ptr<TPwdBase> DeviceCopy() {
    auto copy = std::make_unique<TPwdBase>(TPwdBase::ForFile{});
    copy->SetFileName(device_ + "/RJV1.dat");
    copy->Open(testing::kInstallTestPassword);
    return copy;
  }

  std::unique_ptr<TPwdBase> db_;
  TGuid alice_{};
};

TEST_F(PortableInstallOfflineUserTest, TheAccountGetsADatabaseUserWithThePasswordsDigestOnly) {
  LogOnAlice();
  // This is what the shell will answer to the prompt; it has to be set before the install runs.
  shell_.offline_password = "offline secret";
  InstallRequest request = Request();
  (void)RunInstall(request);
  EXPECT_EQ(shell_.calls,
            (std::vector<std::string>{
                "ask password: Set password for offline user: HOST\\alice (offline)"}));
  // The password typed for the offline user is kept as the login password of the open database,
  // which is why the second run below has nothing to ask.
  EXPECT_EQ(db_->GetLoginPassword().view(), "offline secret");
  {
    std::unique_ptr<TPwdBase> copy = DeviceCopy();
    const TPwdBaseUser* offline = copy->Users().FindByName("HOST\\alice (offline)");
    ASSERT_NE(offline, nullptr);
    EXPECT_EQ(offline->Kind(), kUserKindDatabaseUser);
    EXPECT_EQ(offline->Rights(), "VM");
    EXPECT_EQ(offline->Description(), "Alice at home");
    EXPECT_EQ(offline->Guid(), alice_);  // the account's permissions are the offline user's
    EXPECT_TRUE(offline->PasswordMatches("offline secret"));
    // The stored value has 20 bytes while the text "offline secret" has 14, so what is kept is not
    // the text itself.
    EXPECT_EQ(offline->GetPassword().size(), 20u);
    const TPwdBaseUser* account = copy->Users().FindByName("HOST\\alice");
    ASSERT_NE(account, nullptr);
    EXPECT_EQ(account->Kind(), kUserKindWindowsUser);
    copy->Close();
  }
  // The file holds no trace of the password in clear.
  EXPECT_EQ(ReadFile(device_ + "/RJV1.dat").find("offline secret"), std::string::npos);

  // Again: the password is known now, and the offline user is updated, not added twice.
  shell_.calls.clear();
  (void)RunInstall(request);
  EXPECT_TRUE(shell_.calls.empty());
  std::unique_ptr<TPwdBase> copy = DeviceCopy();
  int offline_users = 0;
  // FindByName would hide a duplicate, so the users are walked and counted.
  for (const TPwdBaseUser* user : copy->Users().Items()) {
    offline_users += user->Name() == "HOST\\alice (offline)" ? 1 : 0;
  }
  EXPECT_EQ(offline_users, 1);
  copy->Close();
}

TEST_F(PortableInstallOfflineUserTest, CancellingThePasswordLeavesTheCopyWithoutAnOfflineUser) {
  LogOnAlice();
  // No offline password was given to the shell, which stands for a cancelled prompt. The database
  // is still copied and the prompt is not repeated.
  InstallRequest request = Request();
  (void)RunInstall(request);
  EXPECT_EQ(shell_.calls.size(), 1u);
  EXPECT_TRUE(db_->GetLoginPassword().empty());
  std::unique_ptr<TPwdBase> copy = DeviceCopy();
  EXPECT_EQ(copy->Users().FindByName("HOST\\alice (offline)"), nullptr);
  copy->Close();
}

TEST_F(PortableInstallOfflineUserTest, WithoutAnAccountLoggedOnTheUserIsWarned) {
  std::string warning;
  // The answer has to be in place before the install shows its box; the text shown is stored in
  // warning.
  testing::AnswerMessageBox(IDOK, &warning);
  InstallRequest request = Request();
  (void)RunInstall(request);
  EXPECT_EQ(warning,
            "There is no NT authenticated user logged on for database 'Home'.\nOffline access "
            "for this database will not be available.");
  EXPECT_TRUE(shell_.calls.empty());
}

TEST_F(PortableInstallOfflineUserTest, AHiddenBoxCountsAsOffOutsideAQuickInstall) {
  LogOnAlice();
  InstallRequest request = Request();
  // offline_access is still true in the request, but outside a quick install it counts only while
  // its box is visible. So no password is asked for, although the account is logged on.
  request.quick = false;
  request.offline_box_visible = false;
  (void)RunInstall(request);
  EXPECT_TRUE(shell_.calls.empty());
}

}  // namespace
}  // namespace pelorin
