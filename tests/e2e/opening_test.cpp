// Opening a database in the main window: expanding its node asks for the password, a wrong one
// is refused and asked again, the right one shows the folders and records; a file that another
// process holds opens read-only.
#include <signal.h>

#include <filesystem>
#include <string>

#include "database/file/pwd_base.h"
#include "database/items/fields.h"
#include "database/items/pwd_folder.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"
#include "database/streams/crypt_algorithms.h"
#include "e2e/e2e_session.h"
#include "e2e/e2e_vault.h"
#include "platform/files/file_share.h"

namespace pelorin::e2e {
namespace {

const std::string kPassword = "e2e password";

class OpeningTest : public E2eTest {
 protected:
  std::string Folder() const { return root_ + "/data/pelorin/Bases"; }
  std::string File() const { return Folder() + "/RJV1.dat"; }

  // "Vault" with the folders "Mail" (holding the record "webmail") and "Bank".
  void WriteVault() { e2e::WriteVault(File(), kPassword, MailFolder::kWebmailRecord); }

  // Starts the program and waits until the tree shows the database.
  std::string StartAndSettle(ProgramRun*& run) {
    std::string window = StartMainWindow(run);
    if (!window.empty()) {
      WaitForState(
          *run, [](const std::string& report) { return HasLine(report, {"node \"Vault"}); },
          "the tree does not show the database");
      SettledScreenshot("settling");
    }
    return window;
  }

  // Waits until the tree's selected node is `caption`.
  void WaitForSelected(ProgramRun& run, const std::string& caption) {
    WaitForState(
        run,
        [&](const std::string& report) {
          return HasLine(report, {"node " + Quoted(caption), " selected"});
        },
        "the tree's selection is not \"" + caption + "\"");
  }
};

TEST_F(OpeningTest, ExpandingAsksForThePasswordRefusesAWrongOneAndShowsTheFolders) {
  WriteVault();
  ProgramRun* run = nullptr;
  const std::string main = StartAndSettle(run);
  ASSERT_FALSE(main.empty());

  SendKeys(main, "Right");
  std::string dialog = WaitForWindow("Enter password");
  ASSERT_FALSE(dialog.empty()) << run->ErrorOutput();
  Screenshot("1-password-dialog");
  SendKeys(dialog, Typed("wrong") + "Return");
  const std::string error = WaitForWindow("Error");
  ASSERT_FALSE(error.empty()) << run->ErrorOutput();
  Screenshot("2-wrong-password");
  EXPECT_EQ(BoxText(error), "The password is incorrect.");
  SendKeys(error, "Escape");
  ASSERT_TRUE(WaitWindowGone("Error"));

  // Asked again; the right one opens.
  dialog = WaitForWindow("Enter password");
  ASSERT_FALSE(dialog.empty()) << run->ErrorOutput();
  SendKeys(dialog, Typed(kPassword) + "Return");
  ASSERT_TRUE(WaitWindowGone("Enter password"));
  Screenshot("3-opened");
  // Down goes to the first folder ("Bank"), again to "Mail", whose record the list shows.
  SendKeys(main, "Down");
  WaitForSelected(*run, "Bank");
  Screenshot("4-bank");
  SendKeys(main, "Down");
  WaitForSelected(*run, "Mail");
  const std::string mail = WaitForState(
      *run, [](const std::string& report) { return HasLine(report, {"row \"webmail\""}); },
      "the list does not show the record of \"Mail\"");
  Screenshot("5-mail");
  EndsCleanly(*run);
}

TEST_F(OpeningTest, AFileHeldByAnotherProcessOpensReadOnlyAndTheTreeSaysSo) {
  WriteVault();
  for (const bool held : {false, true}) {
    SCOPED_TRACE(held ? "held" : "free");
    // This test process holds the file for writing, as another program would.
    SharedFile holder;
    if (held) holder = SharedFile::Open(File(), FileAccess::ReadWrite, FileShare::DenyWrite);
    ProgramRun* run = nullptr;
    const std::string main = StartAndSettle(run);
    ASSERT_FALSE(main.empty());
    ASSERT_NO_FATAL_FAILURE(ExpandWithPassword(main, kPassword, *run));
    // The database's own row is shown unselected: the first folder takes the selection.
    SendKeys(main, "Down");
    WaitForSelected(*run, "Bank");
    Screenshot(held ? "held-folder" : "free-folder");
    const std::string report = StateReport(*run);
    EXPECT_EQ(HasLine(report, {"node \"Vault - [Read only]\""}), held) << report;
    EXPECT_EQ(HasLine(report, {"node \"Vault\""}), !held) << report;
    EndsCleanly(*run);
    runs_.clear();
  }
}

}  // namespace
}  // namespace pelorin::e2e
