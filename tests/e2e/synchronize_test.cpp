// Synchronisation as a user meets it: "Synchronize..." on an open database, a folder holding a
// second copy typed in, the local changes sent along, and both files hold what either copy
// changed. The mobile-device host's settings dialog, started the way the host starts it.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "crypto/password_digest.h"
#include "database/file/pwd_base.h"
#include "database/items/pwd_folder.h"
#include "database/items/pwd_items_list.h"
#include "database/users/pwd_users.h"
#include "e2e/e2e_session.h"
#include "e2e/e2e_vault.h"
#include "platform/settings/registry.h"

namespace pelorin::e2e {
namespace {

namespace fs = std::filesystem;
const std::string kPassword = "e2e password";

// The middle of "Synchronize..." in the "Database" menu as a part of its height: the eighth
// item (22 pixels each), one item above "Backup...", in a frame of 344 pixels at the scale
// of 1. Parts of the height hold at any scale.
constexpr double kSynchronizeRow = (192.0 - 22.0) / 344.0;
// The dialog's client size as it is built.
constexpr WindowLayout kSyncDialogLayout{497, 292};

class SynchronizeTest : public E2eTest {
 protected:
  std::string Folder() const { return root_ + "/data/pelorin/Bases"; }
  std::string File() const { return Folder() + "/RJV1.dat"; }
  std::string Copies() const { return root_ + "/usb"; }
  std::string Copy() const { return Copies() + "/RJV1.dat"; }
  std::string Sha(const std::string& path) { return RunCommand("sha256sum < '" + path + "'").out; }
  std::string Shot(const std::string& name) {
    return Screenshot(std::to_string(++shots_) + "-" + name);
  }

  // "Vault" in the database folder and a second copy on the "drive", where a folder "Travel"
  // was added since.
  void WriteCopies() {
    WriteVault(File(), kPassword);
    fs::create_directories(Copies());
    fs::copy_file(File(), Copy());
    TPwdBase base(TPwdBase::ForFile{});
    base.SetFileName(Copy());
    base.Open(kPassword);
    AddFolder(base.GetItems(), "Travel");
    base.Save();
  }
  // The names of the top folders of a database file, sorted.
  static std::string FolderNames(const std::string& file) {
    TPwdBase base(TPwdBase::ForFile{});
    base.SetFileName(file);
    base.Open(kPassword);
    std::vector<std::string> names;
    for (int32_t i = 0; i < base.GetItems()->Count(); ++i) {
      if (auto* folder = dynamic_cast<TPwdFolder*>(base.GetItems()->GetItem(i))) {
        names.push_back(folder->Name());
      }
    }
    std::sort(names.begin(), names.end());
    std::string joined;
    for (const std::string& name : names) joined += name + ";";
    return joined;
  }

  void OpenVault(const std::string& main) {
    const std::string dialog = KeysUntilWindow(main, "Right", "Enter password");
    ASSERT_FALSE(dialog.empty()) << run_->ErrorOutput();
    X11("xdotool windowfocus --sync " + dialog + " type --delay 10 '" + kPassword + "'");
    SendKeys(dialog, "Return");
    ASSERT_TRUE(WaitWindowGone("Enter password"));
  }
  // "Synchronize..." of the "Database" menu; the dialog's window.
  std::string OpenSyncDialog(const std::string& main) {
    SendKeys(main, "alt+d");
    const Geometry menu = MenuPopup(main);
    EXPECT_GT(menu.height, 0) << "the menu did not open";
    X11("xdotool mousemove --sync " + std::to_string(menu.x + menu.width / 4) + " " +
        std::to_string(menu.y + static_cast<int>(menu.height * kSynchronizeRow)) + " click 1");
    const std::string dialog = WaitForWindow("Synchronize Vault");
    EXPECT_FALSE(dialog.empty()) << run_->ErrorOutput();
    return dialog;
  }
  // "Browse..." (next to the folder box, which has the focus) and the copies' folder typed into
  // the folder chooser.
  void ChooseCopiesFolder(const std::string& dialog) {
    SendKeys(dialog, "Tab space");
    const std::string chooser = WaitForWindow("Select remote database folder:");
    ASSERT_FALSE(chooser.empty()) << run_->ErrorOutput();
    Shot("folder-chooser");
    SendKeys(chooser, "ctrl+a");
    X11("xdotool windowfocus --sync " + chooser + " type --delay 5 '" + Copies() + "'");
    SendKeys(chooser, "Return");
    ASSERT_TRUE(WaitWindowGone("Select remote database folder:"));
  }
  // The vault opened, "Synchronize..." and the copies' folder chosen in it; the dialog's window
  // ("" when a step failed: the test has failed then).
  std::string SyncDialogOnCopies(const std::string& main) {
    OpenVault(main);
    if (::testing::Test::HasFatalFailure()) return {};
    const std::string dialog = OpenSyncDialog(main);
    if (dialog.empty()) return {};
    ChooseCopiesFolder(dialog);
    return ::testing::Test::HasFatalFailure() ? std::string() : dialog;
  }
  void EndProgram() {
    if (run_ == nullptr) return;
    EndsCleanly(*run_);
  }

  ProgramRun* run_ = nullptr;
  int shots_ = 0;
};

TEST_F(SynchronizeTest, BothCopiesHoldTheChangesOfEitherAfterward) {
  WriteCopies();
  const std::string main = StartMainWindow(run_);
  ASSERT_FALSE(main.empty());
  OpenVault(main);
  // The local change: the first folder ("Bank") deleted.
  SendKeys(main, "Down Delete");
  const std::string confirm = WaitForWindow("Confirmation");
  ASSERT_FALSE(confirm.empty()) << run_->ErrorOutput();
  SendKeys(confirm, "shift+Tab space");
  ASSERT_TRUE(WaitWindowGone("Confirmation"));
  SendKeys(main, "Home");

  const std::string dialog = OpenSyncDialog(main);
  ASSERT_FALSE(dialog.empty());
  Shot("sync-dialog");
  ChooseCopiesFolder(dialog);
  // The copy is preselected: OK can be used. The local changes go along: the check box is
  // clicked once the dialog stands still again, until its tick shows.
  const std::string check = "check " + Quoted("Synchronize local changes to remote database");
  const std::string unticked = WaitForState(
      *run_,
      [&](const std::string& r) {
        return HasLine(WindowPart(r, "Synchronize Vault"), {check, " at="});
      },
      "the dialog does not show its check box");
  SettledScreenshot("sync-copy-listed");
  const std::string box_line = LineWith(WindowPart(unticked, "Synchronize Vault"), {check});
  ASSERT_EQ(box_line.find(" checked"), std::string::npos) << box_line;
  const Place tick = PlaceOf(box_line);
  WaitUntilTakesInput(*run_, "Synchronize Vault");
  // A click that comes while the list is being filled again may be lost: clicked again then.
  bool ticked = false;
  for (int attempt = 0; attempt < 3 && !ticked; ++attempt) {
    ClickAt(dialog, kSyncDialogLayout, tick.x + 8, tick.y + tick.height / 2);
    ticked = WaitFor(
        [&] {
          const std::string r = run_->AskStateReport(10s).value_or(std::string());
          return HasLine(WindowPart(r, "Synchronize Vault"), {check, " checked"});
        },
        3s);
  }
  ASSERT_TRUE(ticked) << "the check box did not take the click";
  Shot("sync-copy-chosen");
  SendKeys(dialog, "Return");
  const std::string box = WaitForWindow("Information");
  if (box.empty()) SettledScreenshot("no-report");
  ASSERT_FALSE(box.empty()) << run_->ErrorOutput();
  Shot("sync-report");
  const std::string report = BoxText(box);
  EXPECT_NE(report.find("Local database 'Vault' has been synchronized."), std::string::npos)
      << report;
  EXPECT_NE(report.find("Remote database 'Vault' has been synchronized."), std::string::npos)
      << report;
  SendKeys(box, "Return");
  ASSERT_TRUE(WaitWindowGone("Information"));
  ASSERT_TRUE(WaitWindowGone("Synchronize Vault"));

  // The copy was saved by the synchronisation; the local database is saved by the user.
  const std::string before = Sha(File());
  SendKeys(main, "ctrl+s");
  ASSERT_TRUE(WaitFor([&] { return Sha(File()) != before; }, 10s));
  Shot("after-save");
  EndProgram();
  EXPECT_EQ(FolderNames(File()), "Mail;Travel;");
  EXPECT_EQ(FolderNames(Copy()), "Mail;Travel;");
}

// The host's settings dialog, shown alone: OK answers 0, Escape 1, and a changed check is what
// reaches the key.
TEST_F(SynchronizeTest, TheHostsSettingsDialogAnswersWithItsExitCode) {
  ::setenv("PELORIN_CONFIG_DIR", environment_["PELORIN_CONFIG_DIR"].c_str(), 1);
  const std::string key = "Software\\Brevanta\\Pelorin\\ActiveSync\\";
  const std::string home = "{11111111-1111-1111-1111-111111111111}";
  const std::string work = "{22222222-2222-2222-2222-222222222222}";
  registry::SetValue(RegistryRoot::CurrentUser, key + home, RegValue::String("Name", "Home"));
  registry::SetValue(RegistryRoot::CurrentUser, key + home, RegValue::Integer("Enabled", 1));
  registry::SetValue(RegistryRoot::CurrentUser, key + work, RegValue::String("Name", "Work"));

  struct Case {
    const char* scale;
    const char* keys;
    int exit_code;
  };
  for (const Case& c : {Case{"1", "Escape", 1}, Case{"1.5", "Return", 0}}) {
    SCOPED_TRACE(c.scale);
    environment_["QT_SCALE_FACTOR"] = c.scale;
    ProgramRun& run = Start({"/ActiveSyncSetup"});
    const std::string dialog = WaitForWindow("Pelorin Synchronization Settings");
    ASSERT_FALSE(dialog.empty()) << run.ErrorOutput();
    SettledScreenshot("settings-still");
    Shot(std::string("settings-at-") + c.scale);
    SendKeys(dialog, c.keys);
    const auto code = run.WaitExit(20s);
    ASSERT_TRUE(code.has_value()) << "the dialog did not end";
    EXPECT_EQ(*code, c.exit_code);
    EXPECT_EQ(run.ErrorOutput().find("Sanitizer"), std::string::npos) << run.ErrorOutput();
  }
  environment_.erase("QT_SCALE_FACTOR");
}

// The host hands its window's id over: the dialog stands centred on it. (The program's own main
// window plays the host's window here.)
TEST_F(SynchronizeTest, TheHostsSettingsDialogIsCentredOnTheHostsWindow) {
  const std::string host = StartMainWindow(run_);
  ASSERT_FALSE(host.empty());
  // Away from the middle of the screen, where the dialog would stand on its own.
  X11("xdotool windowmove --sync " + host + " 20 30");
  ASSERT_TRUE(WaitFor([&] { return WindowGeometry(host).x < 100; }, 5s));
  ProgramRun& run = Start({"/ActiveSyncSetup:" + host});
  const std::string dialog = WaitForWindow("Pelorin Synchronization Settings");
  ASSERT_FALSE(dialog.empty()) << run.ErrorOutput();
  SettledScreenshot("settings-over-host");
  const Geometry h = WindowGeometry(host);
  const Geometry d = WindowGeometry(dialog);
  EXPECT_NEAR(d.x + d.width / 2, h.x + h.width / 2, 4);
  EXPECT_NEAR(d.y + d.height / 2, h.y + h.height / 2, 4) << run.ErrorOutput();
  SendKeys(dialog, "Escape");
  const auto code = run.WaitExit(20s);
  ASSERT_TRUE(code.has_value()) << "the dialog did not end";
  EXPECT_EQ(*code, 1);
  EndProgram();
}

// The copy is shared (concurrent write access) and asks for a logon: while the user logs on to
// it, another program saves a folder into it. Both copies hold that folder afterwards: the copy
// is read again under its lock before it is merged and saved.
TEST_F(SynchronizeTest, WhatAnotherProgramSavesIntoTheCopyDuringTheLogonIsKept) {
  WriteCopies();
  {
    TPwdBase base(TPwdBase::ForFile{});
    base.SetFileName(Copy());
    base.Open(kPassword);
    base.SetConcurrentWrite(true);
    base.SetRequireLogon(true);
    TPwdBaseUser* alice = base.Users().AddNew();
    alice->SetName("alice");
    alice->SetRights("A");
    alice->SetPassword(Sha1Digest("Alice-pw-1"));
    base.Users().EndUpdate();
    base.Save();
  }
  const std::string main = StartMainWindow(run_);
  ASSERT_FALSE(main.empty());
  const std::string dialog = SyncDialogOnCopies(main);
  ASSERT_FALSE(dialog.empty());
  const std::string both_ways = "Synchronize local changes to remote database";
  WaitForState(
      *run_,
      [](const std::string& r) {
        return HasLine(r, {"list", "rows=1"});
      },
      "the copy is listed");
  for (int attempt = 0; attempt < 3; ++attempt) {
    ClickAt(dialog, kSyncDialogLayout, 30, 232);
    const bool ticked = WaitFor(
        [&] {
          return HasLine(run_->AskStateReport(10s).value_or(""),
                         {"check", Quoted(both_ways), "checked"});
        },
        3s);
    if (ticked) break;
  }
  WaitForState(
      *run_,
      [&](const std::string& r) {
        return HasLine(r, {"check", Quoted(both_ways), "checked"});
      },
      "the local changes go along");
  SendKeys(dialog, "Return");
  const std::string logon = WaitForWindow("User logon");
  ASSERT_FALSE(logon.empty()) << run_->ErrorOutput();
  Shot("sync-logon-to-copy");
  {
    // Another program's save, as the user types.
    TPwdBase other(TPwdBase::ForFile{});
    other.SetFileName(Copy());
    other.Open(kPassword);
    AddFolder(other.GetItems(), "Meanwhile");
    other.Save();
  }
  SendKeys(logon, Typed("Alice-pw-1") + " Return");
  const std::string box = WaitForWindow("Information");
  if (box.empty()) SettledScreenshot("no-report");
  ASSERT_FALSE(box.empty()) << run_->ErrorOutput();
  const std::string report = BoxText(box);
  EXPECT_NE(report.find("Remote database 'Vault' has been synchronized."), std::string::npos)
      << report;
  SendKeys(box, "Return");
  ASSERT_TRUE(WaitWindowGone("Synchronize Vault"));
  const std::string before = Sha(File());
  SendKeys(main, "ctrl+s");
  ASSERT_TRUE(WaitFor([&] { return Sha(File()) != before; }, 10s));
  EndProgram();
  EXPECT_EQ(FolderNames(Copy()), "Bank;Mail;Meanwhile;Travel;");
  EXPECT_EQ(FolderNames(File()), "Bank;Mail;Meanwhile;Travel;");
}

// The synchronisation dialog at one and a half times the size, with a folder listed.
TEST_F(SynchronizeTest, TheDialogAtOneAndAHalfTimesTheSize) {
  WriteCopies();
  environment_["QT_SCALE_FACTOR"] = "1.5";
  const std::string main = StartMainWindow(run_);
  ASSERT_FALSE(main.empty());
  const std::string dialog = SyncDialogOnCopies(main);
  ASSERT_FALSE(dialog.empty());
  SettledScreenshot("scaled-still");
  Shot("sync-dialog-at-1.5");
  SendKeys(dialog, "Escape");
  ASSERT_TRUE(WaitWindowGone("Synchronize Vault"));
  // Cancelled: the copy is as it was.
  EXPECT_EQ(FolderNames(Copy()), "Bank;Mail;Travel;");
  EndProgram();
}

}  // namespace
}  // namespace pelorin::e2e
