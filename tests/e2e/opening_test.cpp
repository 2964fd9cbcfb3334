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
#include "platform/file_share.h"

namespace pelorin::e2e {
namespace {

const std::string kPassword = "e2e password";

class OpeningTest : public E2eTest {
 protected:
  std::string Folder() const { return root_ + "/data/pelorin/Bases"; }
  std::string File() const { return Folder() + "/RJV1.dat"; }

  // "Vault" with the folders "Mail" (holding the record "webmail") and "Bank".
  void WriteVault() { e2e::WriteVault(File(), kPassword, MailFolder::kWebmailRecord); }

  // Starts the program and waits until the tree shows the database (the screen is still).
  std::string StartAndSettle(ProgramRun*& run) {
    run = &Start();
    const std::string window = WaitForWindow("Pelorin");
    EXPECT_FALSE(window.empty()) << run->ErrorOutput();
    SettledScreenshot("settling");
    return window;
  }

  // Waits until the screen differs from `before`; the new picture is kept under `name`.
  bool ScreenChanged(const std::string& before, const std::string& name, std::string& after) {
    return WaitFor(
        [&] {
          after = Screenshot(name);
          return PixelsDiffering(before, after) > 0;
        },
        5s);
  }

  // Dark pixels (text) in the tree's part of the window: the left third below the toolbar.
  long TreeTextPixels(const std::string& shot, const std::string& window) {
    const Geometry g = WindowGeometry(window);
    const std::string crop = std::to_string(g.width / 3) + "x" + std::to_string(g.height / 2) +
                             "+" + std::to_string(g.x) + "+" + std::to_string(g.y + g.height / 5);
    const CommandOutput out =
        RunCommand("convert '" + shot + "' -crop " + crop +
                   " -colorspace gray -threshold 50% -negate -format '%[fx:mean*w*h]' info:");
    return std::atol(out.out.c_str());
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
  std::string opened;
  WaitFor(
      [&] {
        opened = Screenshot("3-opened");
        return true;
      },
      1s);
  // Down goes to the first folder ("Bank"), again to "Mail", whose record the list shows.
  SendKeys(main, "Down");
  std::string bank;
  EXPECT_TRUE(ScreenChanged(opened, "4-bank", bank)) << "no folder below the database";
  SendKeys(main, "Down");
  std::string mail;
  EXPECT_TRUE(ScreenChanged(bank, "5-mail", mail)) << "no second folder";
  EndsCleanly(*run);
}

TEST_F(OpeningTest, AFileHeldByAnotherProcessOpensReadOnlyAndTheTreeSaysSo) {
  WriteVault();
  long text_pixels[2] = {0, 0};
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
    const std::string before = Screenshot(held ? "held-opened" : "free-opened");
    SendKeys(main, "Down");
    std::string shot;
    ASSERT_TRUE(ScreenChanged(before, held ? "held-folder" : "free-folder", shot));
    text_pixels[held ? 1 : 0] = TreeTextPixels(shot, main);
    EndsCleanly(*run);
    runs_.clear();
  }
  // " - [Read only]" after the name: many more text pixels in the tree than without.
  EXPECT_GT(text_pixels[1], text_pixels[0] + 100)
      << "free " << text_pixels[0] << ", held " << text_pixels[1];
}

}  // namespace
}  // namespace pelorin::e2e
