// Saving and closing as a user meets them: closing a database with unsaved changes asks
// Yes/No/Cancel and each answer does what it says (Yes saves, with a backup copy first); after a
// short inactivity setting the database is saved and closed on its own, and the next expanding
// asks for the password again; another program's request to end (SIGTERM) asks the same
// question before the program goes.
#include <signal.h>

#include <filesystem>
#include <string>

#include "database/file/pwd_base.h"
#include "database/items/pwd_folder.h"
#include "database/items/pwd_items_list.h"
#include "database/streams/crypt_algorithms.h"
#include "e2e/e2e_session.h"
#include "e2e/e2e_vault.h"
#include "platform/settings/registry.h"

namespace pelorin::e2e {
namespace {

namespace fs = std::filesystem;
const std::string kPassword = "e2e password";

class SavingTest : public E2eTest {
 protected:
  std::string Folder() const { return root_ + "/data/pelorin/Bases"; }
  std::string File() const { return Folder() + "/RJV1.dat"; }
  std::string Backups() const { return Folder() + "/Backup"; }

  // "Vault" with the empty folders "Bank" and "Mail".
  void WriteVault() { e2e::WriteVault(File(), kPassword); }

  // A value of the program's settings (its registry store in this run's folder).
  void SetOption(const std::string& name, uint32_t value) {
    ::setenv("PELORIN_CONFIG_DIR", environment_["PELORIN_CONFIG_DIR"].c_str(), 1);
    registry::SetValue(RegistryRoot::CurrentUser, "Software\\Brevanta\\Pelorin",
                       RegValue::Integer(name, value));
  }

  size_t BackupCount() const {
    std::error_code ec;
    size_t count = 0;
    for (const auto& entry : fs::directory_iterator(Backups(), ec)) {
      count += entry.path().extension() == ".zqb" ? 1 : 0;
    }
    return count;
  }

  std::string Shot(const std::string& name) {
    return Screenshot(std::to_string(++shots_) + "-" + name);
  }

  // The main window once its tree is still.
  std::string StartProgram() {
    run_ = &Start();
    const std::string window = WaitForWindow("Pelorin");
    EXPECT_FALSE(window.empty()) << run_->ErrorOutput();
    SettledScreenshot("still");
    return window;
  }

  // Expands the database's node and gives the password.
  void OpenVault(const std::string& main) {
    SendKeys(main, "Right");
    const std::string dialog = WaitForWindow("Enter password");
    ASSERT_FALSE(dialog.empty()) << run_->ErrorOutput();
    const std::string display = "DISPLAY=" + environment_["DISPLAY"];
    RunCommand(display + " xdotool windowfocus --sync " + dialog + " type --delay 10 '" +
               kPassword + "'");
    SendKeys(dialog, "Return");
    ASSERT_TRUE(WaitWindowGone("Enter password"));
  }

  // Selects the first folder ("Bank") and deletes it, confirming with Yes.
  void DeleteBank(const std::string& main) {
    SendKeys(main, "Down Delete");
    const std::string box = WaitForWindow("Confirmation");
    ASSERT_FALSE(box.empty()) << run_->ErrorOutput();
    Shot("delete-folder");
    SendKeys(box, "shift+Tab space");  // from the default No to Yes
    ASSERT_TRUE(WaitWindowGone("Confirmation"));
  }

  ProgramRun* run_ = nullptr;
  int shots_ = 0;
};

TEST_F(SavingTest, ClosingWithUnsavedChangesAsksAndEachAnswerDoesWhatItSays) {
  WriteVault();
  const std::string before = RunCommand("sha256sum '" + File() + "'").out;
  const std::string main = StartProgram();
  ASSERT_FALSE(main.empty());
  OpenVault(main);
  DeleteBank(main);
  Shot("bank-deleted");

  // Cancel: nothing happens, the database stays open and unsaved.
  SendKeys(main, "ctrl+F4");
  std::string box = WaitForWindow("Confirmation");
  ASSERT_FALSE(box.empty()) << run_->ErrorOutput();
  Shot("question");
  EXPECT_EQ(BoxText(box), "The database 'Vault' was modified.\n\nDo you wish to save changes ?");
  box = WaitForWindow("Confirmation");
  SendKeys(box, "Escape");
  ASSERT_TRUE(WaitWindowGone("Confirmation"));
  EXPECT_EQ(RunCommand("sha256sum '" + File() + "'").out, before);

  // No: closed without saving.
  SendKeys(main, "ctrl+F4");
  box = WaitForWindow("Confirmation");
  ASSERT_FALSE(box.empty());
  SendKeys(box, "Tab space");  // from the default Yes to No
  ASSERT_TRUE(WaitWindowGone("Confirmation"));
  Shot("closed-without-saving");
  EXPECT_EQ(RunCommand("sha256sum '" + File() + "'").out, before);
  EXPECT_EQ(BackupCount(), 0u);

  // Open again (the password is asked), the same change, and Yes: saved after a backup copy.
  OpenVault(main);
  DeleteBank(main);
  SendKeys(main, "ctrl+F4");
  box = WaitForWindow("Confirmation");
  ASSERT_FALSE(box.empty());
  SendKeys(box, "Return");
  ASSERT_TRUE(WaitWindowGone("Confirmation"));
  Shot("closed-and-saved");
  EXPECT_NE(RunCommand("sha256sum '" + File() + "'").out, before);
  EXPECT_EQ(BackupCount(), 1u);
  EndsCleanly(*run_);
}

class EndRequestTest : public SavingTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    SavingTest::SetUp();
    environment_["QT_SCALE_FACTOR"] = GetParam();
  }
};

TEST_P(EndRequestTest, AnEndAskedByAnotherProgramAsksAboutTheUnsavedChangesFirst) {
  WriteVault();
  const std::string before = RunCommand("sha256sum '" + File() + "'").out;
  const std::string main = StartProgram();
  ASSERT_FALSE(main.empty());
  OpenVault(main);
  DeleteBank(main);

  // Cancel: the program stays, with the change.
  run_->Signal(SIGTERM);
  std::string box = WaitForWindow("Confirmation");
  ASSERT_FALSE(box.empty()) << run_->ErrorOutput();
  Shot("question-on-request-to-end");
  EXPECT_EQ(BoxText(box), "The database 'Vault' was modified.\n\nDo you wish to save changes ?");
  SendKeys(box, "Escape");
  ASSERT_TRUE(WaitWindowGone("Confirmation"));
  EXPECT_TRUE(run_->Running());
  const std::string report = StateReport(*run_);
  EXPECT_TRUE(HasLine(report, {"node \"Mail\""})) << report;
  EXPECT_FALSE(HasLine(report, {"node \"Bank\""})) << "the change stays: " << report;
  Shot("still-running");

  // No: the program ends without saving.
  run_->Signal(SIGTERM);
  box = WaitForWindow("Confirmation");
  ASSERT_FALSE(box.empty()) << run_->ErrorOutput();
  SendKeys(box, "Tab space");  // from the default Yes to No
  const auto code = run_->WaitExit(20s);
  ASSERT_TRUE(code.has_value()) << "the program did not end";
  EXPECT_EQ(*code, 0) << run_->ErrorOutput();
  EXPECT_EQ(run_->ErrorOutput().find("Sanitizer"), std::string::npos) << run_->ErrorOutput();
  EXPECT_EQ(RunCommand("sha256sum '" + File() + "'").out, before);
}

INSTANTIATE_TEST_SUITE_P(Scales, EndRequestTest, ::testing::Values("1", "1.5"), ScaleName);

TEST_F(SavingTest, AfterTheInactivityTimeTheDatabaseIsSavedAndClosedAndAsksAgain) {
  WriteVault();
  SetOption("AutoCloseTimeSec", 3);
  const std::string before = RunCommand("sha256sum '" + File() + "'").out;
  const std::string main = StartProgram();
  ASSERT_FALSE(main.empty());
  OpenVault(main);
  DeleteBank(main);
  Shot("changed");
  // No input from here on: 3 s later the timer marks the database, half a second later it saves
  // (a backup copy first) and closes it.
  ASSERT_TRUE(WaitFor([&] { return RunCommand("sha256sum '" + File() + "'").out != before; }, 15s))
      << run_->ErrorOutput();
  EXPECT_EQ(BackupCount(), 1u);
  // Closed: the tree shows the database without its folders.
  WaitForState(
      *run_,
      [](const std::string& r) {
        return HasLine(r, {"node \"Vault"}) && !HasLine(r, {"node \"Mail\""});
      },
      "the database was not closed");
  Shot("auto-closed");
  SendKeys(main, "Right");
  EXPECT_FALSE(WaitForWindow("Enter password", 10s).empty()) << run_->ErrorOutput();
  Shot("asked-again");
  SendKeys(WaitForWindow("Enter password"), "Escape");
  EndsCleanly(*run_);
}

}  // namespace
}  // namespace pelorin::e2e
