// Databases that other programs change while the main window shows them: a shared database whose
// password another program changed cannot be read again, so it shows closed and the user is told
// why, and clicking where its folders were crashes nothing; two databases of one name in two
// database folders carry their folders' numbers once a refresh finds the second one. At 1x and
// 1.5x.
#include <filesystem>
#include <fstream>
#include <string>

#include "database/file/pwd_base.h"
#include "e2e/e2e_session.h"
#include "e2e/e2e_vault.h"

namespace pelorin::e2e {
namespace {

const std::string kPassword = "e2e password";
// The main window's client size before the interface scaling.
constexpr WindowLayout kMainLayout{574, 362};

class SharedDatabaseRereadTest : public E2eTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    E2eTest::SetUp();
    if (std::string(GetParam()) != "1") environment_["QT_SCALE_FACTOR"] = GetParam();
  }
  std::string Folder() const { return root_ + "/data/pelorin/Bases"; }

  // A database named `name` with the folders "Mail" and "Bank", `shared`: concurrent write access.
  static void WriteDatabase(const std::string& file, const std::string& name, bool shared) {
    TPwdBase base;
    BeginDatabase(base, file, kPassword, name);
    base.SetConcurrentWrite(shared);
    AddFolder(base.GetItems(), "Mail");
    AddFolder(base.GetItems(), "Bank");
    base.Save();
    base.Close();
  }

  void WaitForNode(ProgramRun& run, const std::string& caption, const std::string& flag = "") {
    WaitForState(
        run,
        [&](const std::string& report) {
          return HasLine(report, {"node " + Quoted(caption), flag});
        },
        "the tree has no node " + caption + " " + flag);
  }
};

TEST_P(SharedDatabaseRereadTest, APasswordChangedElsewhereClosesItWithAMessage) {
  const std::string file = Folder() + "/RJV1.dat";
  WriteDatabase(file, "Vault", true);
  ProgramRun* run = nullptr;
  const std::string main = StartMainWindow(run);
  ASSERT_FALSE(main.empty());
  WaitForNode(*run, "Vault");
  ASSERT_NO_FATAL_FAILURE(ExpandWithPassword(main, kPassword, *run));
  SendKeys(main, "Down Down");
  WaitForNode(*run, "Mail", " selected");
  SettledScreenshot("1-mail-on-view");

  // Another program changes the database's password, which saves it at once.
  {
    TPwdBase other;
    other.SetFileName(file);
    other.Open(kPassword);
    other.SetPassword("changed elsewhere");
    other.Save();
    other.Close();
  }
  // The window follows the folder's change, cannot read the database again, and says so.
  const std::string error = WaitForWindow("Error", 30s);
  ASSERT_FALSE(error.empty()) << run->ErrorOutput();
  SettledScreenshot("2-could-not-be-read-again");
  EXPECT_EQ(BoxText(error),
            "The database 'Vault' could not be read again and was closed.\n"
            "The password is incorrect.");
  SendKeys(error, "Return");
  ASSERT_TRUE(WaitWindowGone("Error"));

  // The database shows closed: no folder is left to click.
  const std::string closed = WaitForState(
      *run,
      [](const std::string& report) {
        return HasLine(report, {"node \"Vault\"", "selected"}) &&
               !HasLine(report, {"node \"Mail\""}) && !HasLine(report, {"node \"Bank\""});
      },
      "the database does not show closed");
  EXPECT_FALSE(HasLine(closed, {"node \"Vault\"", "expanded"})) << closed;
  // The user clicks where the folders were ("Bank", then "Mail"), and moves the selection.
  ClickAt(main, kMainLayout, 70, 90);
  ClickAt(main, kMainLayout, 70, 107);
  SendKeys(main, "Down Up");
  SettledScreenshot("3-closed");
  EXPECT_TRUE(run->Running()) << run->ErrorOutput();

  // With the new password it opens again.
  SendKeys(main, "Home");
  ASSERT_NO_FATAL_FAILURE(ExpandWithPassword(main, "changed elsewhere", *run));
  WaitForNode(*run, "Mail");
  SettledScreenshot("4-opened-again");
  EndsCleanly(*run);
}

TEST_P(SharedDatabaseRereadTest, NamesakesKeepTheirFolderNumbersAfterARefresh) {
  const std::string one = root_ + "/one";
  const std::string two = root_ + "/two";
  std::filesystem::create_directories(root_ + "/config");
  std::ofstream(root_ + "/config/registry.reg") << "[Software\\Brevanta\\Pelorin\\DBFolders]\n"
                                                << "\"Count\"=dword:00000002\n"
                                                << "\"Folder1\"=\"" << one << "\"\n"
                                                << "\"Folder2\"=\"" << two << "\"\n";
  WriteDatabase(one + "/RJV1.dat", "Same", false);
  WriteDatabase(one + "/RJV2.dat", "Alpha", false);
  std::filesystem::create_directories(two);  // watched from the start
  ProgramRun* run = nullptr;
  const std::string main = StartMainWindow(run);
  ASSERT_FALSE(main.empty());
  WaitForNode(*run, "Same");
  SettledScreenshot("1-one-same");

  // Another program puts a database of the same name into the second folder.
  WriteDatabase(two + "/RJV1.dat", "Same", false);
  WaitForNode(*run, "2 - Same");
  std::string report = StateReport(*run);
  EXPECT_TRUE(HasLine(report, {"node \"1 - Same\""})) << report;
  EXPECT_FALSE(HasLine(report, {"node \"Same\""})) << report;
  SettledScreenshot("2-two-same");

  // The Refresh command keeps the captions.
  SendKeys(main, "F5");
  report = WaitForState(
      *run,
      [](const std::string& r) {
        return HasLine(r, {"node \"1 - Same\""}) && HasLine(r, {"node \"2 - Same\""}) &&
               HasLine(r, {"node \"Alpha\""});
      },
      "the refresh lost the captions");
  EXPECT_LT(report.find("node \"1 - Same\""), report.find("node \"2 - Same\"")) << report;
  EXPECT_LT(report.find("node \"2 - Same\""), report.find("node \"Alpha\"")) << report;
  SettledScreenshot("3-refreshed");
  EndsCleanly(*run);
}

INSTANTIATE_TEST_SUITE_P(Scales, SharedDatabaseRereadTest, ::testing::Values("1", "1.5"),
                         ScaleName);

}  // namespace
}  // namespace pelorin::e2e
