// The one-paste clipboard as another program sees it: Ctrl+1 copies the selected record's
// password, read through the X clipboard by xclip. A read within 200 ms of the copy gets nothing
// and the value stays offered; the first paste gets the password, the second the queued user
// name, a third nothing; a value not pasted is withdrawn after the (here short) withdrawal time
// and the program no longer owns the clipboard; what another program copied is left alone; the
// PRIMARY selection is never touched.
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "database/file/pwd_base.h"
#include "database/items/fields.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"
#include "database/streams/crypt_algorithms.h"
#include "e2e/e2e_session.h"
#include "e2e/e2e_vault.h"
#include "platform/settings_store.h"

namespace pelorin::e2e {
namespace {

constexpr char kDatabasePassword[] = "e2e password";

class ClipboardE2eTest : public E2eTest {
 protected:
  std::string Folder() const { return root_ + "/data/pelorin/Bases"; }
  std::string Display() { return "DISPLAY=" + environment_["DISPLAY"] + " "; }

  // A database with one record in its root.
  void WriteDatabase() {
    RegisterDefaultCryptAlgorithms();
    std::filesystem::create_directories(Folder());
    TPwdBase base;
    base.SetFileName(Folder() + "/RJV1.dat");
    base.SetPassword(kDatabasePassword);
    base.SetName("Clipboard");
    auto* record = NewRecord(base.GetItems(), {{0, "Webmail"}, {1, "jdoe"}, {8, "s3cret"}});
    record->Post();
    base.Save();
    base.Close();
  }
  // The program's settings: no warning box for the monitor (it would take the focus), and a
  // withdrawal after 3 s.
  void WriteSettings() {
    ::setenv("PELORIN_CONFIG_DIR", environment_["PELORIN_CONFIG_DIR"].c_str(), 1);
    ::setenv("PELORIN_SYSTEM_DIR", environment_["PELORIN_SYSTEM_DIR"].c_str(), 1);
    RegistrySettingsStore store;
    ASSERT_TRUE(store.Open(true));
    store.WriteBool("", "ClipboardMonitorWarning", false);
    store.WriteInteger("", "ClipboardTimeoutSec", 3);
    store.Close();
  }

  // The clipboard's text as a paste reads it; nullopt when nobody offers text.
  std::optional<std::string> Read(const std::string& selection = "clipboard") {
    const CommandOutput out =
        RunCommand(Display() + "xclip -o -selection " + selection + " 2>/dev/null");
    if (out.exit_code != 0) return std::nullopt;
    return out.out;
  }
  // Whether the clipboard holds our offer: its targets carry the secret hint. Asking for the
  // targets renders nothing.
  bool OffersSecret() {
    const CommandOutput out =
        RunCommand(Display() + "xclip -o -selection clipboard -t TARGETS 2>/dev/null");
    return out.exit_code == 0 && out.out.find("x-kde-passwordManagerHint") != std::string::npos;
  }
  bool NobodyOffers() {
    return RunCommand(Display() + "xclip -o -selection clipboard -t TARGETS >/dev/null 2>&1")
               .exit_code != 0;
  }
  // Another program puts a text on a selection and serves it (for a minute at most).
  void CopyByOtherProgram(const std::string& selection, const std::string& text) {
    const CommandOutput started = RunCommand("printf '%s' '" + text + "' | " + Display() +
                                             "timeout 60 xclip -quiet -i -selection " + selection +
                                             " >/dev/null 2>&1 & echo $!");
    const pid_t pid = static_cast<pid_t>(std::atol(started.out.c_str()));
    if (pid > 0) other_programs_.push_back(pid);
    ASSERT_TRUE(WaitFor([&] { return Read(selection) == text; }, 5s)) << selection;
  }
  void TearDown() override {
    for (const pid_t pid : other_programs_) ::kill(pid, SIGTERM);
    E2eTest::TearDown();
  }

  std::vector<pid_t> other_programs_;
};

TEST_F(ClipboardE2eTest, CtrlOneCopiesThePasswordForOnePasteAndTheUserNameAfterIt) {
  if (RunCommand("command -v xclip").exit_code != 0) GTEST_SKIP() << "xclip is not installed";
  WriteDatabase();
  WriteSettings();
  CopyByOtherProgram("primary", "primary-text");

  ProgramRun& run = Start();
  const std::string window = WaitForWindow("Pelorin");
  ASSERT_FALSE(window.empty()) << run.ErrorOutput();
  // Open the selected database once the deferred start has filled the tree.
  std::string dialog;
  ASSERT_TRUE(WaitFor(
      [&] {
        SendKeys(window, "ctrl+o");
        dialog = WaitForWindow("Enter password", 1s);
        return !dialog.empty();
      },
      15s))
      << run.ErrorOutput();
  RunCommand(Display() + "xdotool type --window " + dialog + " '" + kDatabasePassword + "'");
  SendKeys(dialog, "Return");
  ASSERT_TRUE(WaitWindowGone("Enter password")) << run.ErrorOutput();
  Screenshot("1-opened");
  // The record list: its first row selected.
  SendKeys(window, "Tab");
  SendKeys(window, "Home");
  SendKeys(window, "space");
  Screenshot("2-record-selected");

  // A read right after the copy is a monitor's: nothing, and the value stays offered.
  SendKeys(window, "ctrl+1");
  const auto copied = std::chrono::steady_clock::now();
  ASSERT_TRUE(WaitFor([&] { return OffersSecret(); }, 5s)) << "no offer after Ctrl+1";
  const std::optional<std::string> early = Read();
  const bool in_time = std::chrono::steady_clock::now() - copied < 150ms;
  RecordProperty("monitor_read_in_time", in_time ? "yes" : "no");
  if (in_time) {
    EXPECT_EQ(early, std::string()) << "a read within 200 ms is refused";
  }
  EXPECT_TRUE(OffersSecret()) << "the value stays offered";

  // The first paste gets the password, the second the queued user name (its own 200 ms after
  // the first paste are refused the same way), a third nothing.
  std::optional<std::string> pasted;
  EXPECT_TRUE(WaitFor(
      [&] {
        pasted = Read();
        return pasted.has_value() && !pasted->empty();
      },
      5s));
  EXPECT_EQ(pasted, "s3cret");
  EXPECT_TRUE(WaitFor(
      [&] {
        pasted = Read();
        return pasted.has_value() && !pasted->empty();
      },
      5s));
  EXPECT_EQ(pasted, "jdoe");
  EXPECT_TRUE(WaitFor([&] { return NobodyOffers(); }, 5s)) << "the clipboard stays ours";
  EXPECT_EQ(Read(), std::nullopt);

  // Not pasted: withdrawn after 3 s; the program no longer owns the clipboard.
  SendKeys(window, "ctrl+1");
  ASSERT_TRUE(WaitFor([&] { return OffersSecret(); }, 5s));
  const auto offered = std::chrono::steady_clock::now();
  EXPECT_TRUE(WaitFor([&] { return NobodyOffers(); }, 10s)) << "not withdrawn";
  EXPECT_GE(std::chrono::steady_clock::now() - offered, 2500ms) << "withdrawn too early";
  EXPECT_EQ(Read(), std::nullopt);

  // Another program copies after us: its text outlives our withdrawal time.
  SendKeys(window, "ctrl+1");
  ASSERT_TRUE(WaitFor([&] { return OffersSecret(); }, 5s));
  CopyByOtherProgram("clipboard", "theirs");
  EXPECT_FALSE(WaitFor([&] { return Read() != "theirs"; }, 4500ms)) << "their text was cleared";
  Screenshot("3-after-withdrawal");

  EXPECT_EQ(Read("primary"), "primary-text") << "the PRIMARY selection was touched";

  EndsCleanly(run);
}

}  // namespace
}  // namespace pelorin::e2e
