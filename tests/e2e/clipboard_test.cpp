// The one-paste clipboard as another program sees it: Ctrl+1 copies the selected record's
// password, read through the X clipboard by xclip. A read within 200 ms of the copy gets nothing
// and the value stays offered; the first paste gets the password, the second the queued user
// name, a third nothing; a value not pasted is withdrawn after the (here short) withdrawal time
// and the program no longer owns the clipboard; what another program copied is left alone; the
// PRIMARY selection is never touched. With a clipboard history running, which reads each copy
// again and again, the user's pastes still get each value once and the history keeps none.
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "database/file/pwd_base.h"
#include "database/items/fields.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"
#include "database/streams/crypt_algorithms.h"
#include "e2e/clipboard_history.h"
#include "e2e/e2e_session.h"
#include "e2e/e2e_vault.h"
#include "platform/settings/settings_store.h"

namespace pelorin::e2e {
namespace {

constexpr char kDatabasePassword[] = "e2e password";

class ClipboardE2eTest : public E2eTest {
 protected:
  std::string Folder() const { return root_ + "/data/pelorin/Bases"; }
  std::string Display() { return "DISPLAY=" + environment_["DISPLAY"] + " "; }

  // A database with these records (field id and text) in its root.
  using Record = std::vector<std::pair<int, std::string>>;
  void WriteDatabase(const std::vector<Record>& records = {
                         {{0, "Webmail"}, {1, "jdoe"}, {8, "s3cret"}}}) {
    RegisterDefaultCryptAlgorithms();
    std::filesystem::create_directories(Folder());
    TPwdBase base;
    base.SetFileName(Folder() + "/RJV1.dat");
    base.SetPassword(kDatabasePassword);
    base.SetName("Clipboard");
    for (const Record& texts : records) {
      auto* record = NewRecord(base.GetItems(), {});
      for (const auto& [id, text] : texts) record->GetFields()->FindById(id)->SetAsText(text);
      record->Post();
    }
    base.Save();
    base.Close();
  }
  // The program's settings: by default no warning box for the monitor (it would take the
  // focus), and a withdrawal after 3 s (0: the program's own time).
  void WriteSettings(bool monitor_warning = false, int timeout_sec = 3) {
    ::setenv("PELORIN_CONFIG_DIR", environment_["PELORIN_CONFIG_DIR"].c_str(), 1);
    ::setenv("PELORIN_SYSTEM_DIR", environment_["PELORIN_SYSTEM_DIR"].c_str(), 1);
    RegistrySettingsStore store;
    ASSERT_TRUE(store.Open(true));
    store.WriteBool("", "ClipboardMonitorWarning", monitor_warning);
    if (timeout_sec > 0) store.WriteInteger("", "ClipboardTimeoutSec", timeout_sec);
    store.Close();
  }
  // Opens the selected database once the deferred start has filled the tree, and selects the
  // first row of its record list.
  void OpenDatabase(ProgramRun& run, const std::string& window) {
    const std::string dialog = KeysUntilWindow(window, "ctrl+o", "Enter password");
    ASSERT_FALSE(dialog.empty()) << run.ErrorOutput();
    RunCommand(Display() + "xdotool type --window " + dialog + " '" + kDatabasePassword + "'");
    SendKeys(dialog, "Return");
    ASSERT_TRUE(WaitWindowGone("Enter password")) << run.ErrorOutput();
    Screenshot("1-opened");
    SendKeys(window, "Tab");
    SendKeys(window, "Home");
    SendKeys(window, "space");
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
  // The first paste that gets a text (the reads within 200 ms of an offer get nothing), within
  // 5 s; nullopt when none did.
  std::optional<std::string> PasteWithText() {
    std::optional<std::string> pasted;
    if (!WaitFor(
            [&] {
              pasted = Read();
              return pasted.has_value() && !pasted->empty();
            },
            5s)) {
      return std::nullopt;
    }
    return pasted;
  }
  // `keys` copies to `window` again and nobody pastes: the offer goes after the 3 s of the
  // settings, not before, and nothing is left to paste.
  void WithdrawnAfterTheTimeout(const std::string& window, const std::string& keys) {
    SendKeys(window, keys);
    ASSERT_TRUE(WaitFor([&] { return OffersSecret(); }, 5s)) << "no offer after " << keys;
    const auto offered = std::chrono::steady_clock::now();
    EXPECT_TRUE(WaitFor([&] { return NobodyOffers(); }, 10s)) << "not withdrawn";
    EXPECT_GE(std::chrono::steady_clock::now() - offered, 2500ms) << "withdrawn too early";
    EXPECT_EQ(Read(), std::nullopt);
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
  OpenDatabase(run, window);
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
  EXPECT_EQ(PasteWithText(), "s3cret");
  EXPECT_EQ(PasteWithText(), "jdoe");
  EXPECT_TRUE(WaitFor([&] { return NobodyOffers(); }, 5s)) << "the clipboard stays ours";
  EXPECT_EQ(Read(), std::nullopt);

  // Not pasted: withdrawn after 3 s; the program no longer owns the clipboard.
  WithdrawnAfterTheTimeout(window, "ctrl+1");

  // Another program copies after us: its text outlives our withdrawal time.
  SendKeys(window, "ctrl+1");
  ASSERT_TRUE(WaitFor([&] { return OffersSecret(); }, 5s));
  CopyByOtherProgram("clipboard", "theirs");
  EXPECT_FALSE(WaitFor([&] { return Read() != "theirs"; }, 4500ms)) << "their text was cleared";
  Screenshot("3-after-withdrawal");

  EXPECT_EQ(Read("primary"), "primary-text") << "the PRIMARY selection was touched";

  EndsCleanly(run);
}

// The password generator of the main window ("Tools > Password generator..."): its password,
// copied with Ctrl+C, is pasted once and then gone, withdrawn after the timeout when nobody
// pastes it, and never offered as the PRIMARY selection.
TEST_F(ClipboardE2eTest, TheGeneratorsCopyIsPastedOnceAndWithdrawnAfterTheTimeout) {
  if (RunCommand("command -v xclip").exit_code != 0) GTEST_SKIP() << "xclip is not installed";
  WriteDatabase();
  WriteSettings();
  CopyByOtherProgram("primary", "primary-text");
  ProgramRun& run = Start();
  const std::string window = WaitForMainWindow(run);
  ASSERT_FALSE(window.empty());
  // The Tools menu from below: "Options...", then the generator (Up goes round to the bottom
  // and passes over the separators and "Setup columns...", disabled while no database is open).
  const std::string dialog = KeysUntilWindow(window, "alt+t Up Up Return", "Password generator");
  ASSERT_FALSE(dialog.empty()) << StateReport(run);
  std::string password;
  const std::string report = WaitForState(
      run,
      [&](const std::string& now) {
        std::istringstream lines(now);
        for (std::string line; std::getline(lines, line);) {
          const size_t at = line.find("edit \"");
          if (at == std::string::npos || line.find("name=PasswordEdit") == std::string::npos) {
            continue;
          }
          password = line.substr(at + 6, line.find('"', at + 6) - at - 6);
          return line.find(" focus") != std::string::npos && password.size() >= 8;
        }
        return false;
      },
      "the generator's password edit with the focus");
  ASSERT_GE(password.size(), 8u) << report;
  Screenshot("1-generator");

  SendKeys(dialog, "ctrl+a ctrl+c");
  ASSERT_TRUE(WaitFor([&] { return OffersSecret(); }, 5s)) << "no offer after Ctrl+C";
  EXPECT_EQ(PasteWithText(), password);
  EXPECT_TRUE(WaitFor([&] { return NobodyOffers(); }, 5s)) << "pasted once, then emptied";
  EXPECT_EQ(Read(), std::nullopt);

  // Not pasted: withdrawn after the timeout (3 s).
  WithdrawnAfterTheTimeout(dialog, "ctrl+c");
  // Selecting the password (Ctrl+A) does not offer it as the PRIMARY selection either.
  EXPECT_NE(Read("primary").value_or(""), password);
  Screenshot("2-withdrawn");

  SendKeys(dialog, "Escape");
  ASSERT_TRUE(WaitWindowGone("Password generator"));
  EndsCleanly(run);
}

// With a clipboard history running (or without one), each copy is pasted once by the program
// the user pastes into: the history reads every copy again and again and gets nothing, keeps
// none of the values, and the monitor warning comes once per copy.
struct HistoryCase {
  const char* name;
  bool history;       // CopyQ runs beside the program
  const char* scale;  // QT_SCALE_FACTOR
};

class ClipboardHistoryE2eTest : public ClipboardE2eTest,
                                public ::testing::WithParamInterface<HistoryCase> {
 protected:
  // Ctrl+1 on the selected record.
  void CopyPassword(const std::string& window) { SendKeys(window, "ctrl+1"); }
  // The user's paste once the program offers a value and says that its 200 ms, in which it
  // takes a request for a clipboard monitor's, are over (for the value queued behind a paste:
  // its own 200 ms after that paste), and, with a history running, that it refused the
  // history's read of the copy (the history reads before the user pastes). What xclip reads
  // then ("" for nothing).
  std::string PasteTheOffer(ProgramRun& run, bool history) {
    if (!WaitFor([&] { return OffersSecret(); }, 10s)) return {};
    WaitForState(
        run,
        [&](const std::string& report) {
          const std::string line = LineWith(report, {"clipboard pending"});
          return !line.empty() && line.find(" monitor-window") == std::string::npos &&
                 (!history || line.find(" monitor-warned") != std::string::npos);
        },
        history ? "the offered value stays inside its monitor window or the history never read it"
                : "the offered value stays inside its monitor window");
    return Read().value_or("");
  }
  // Another program copies texts that start with `text` until the history takes one as its
  // newest item (its monitor runs, and every copy before it has been dealt with); the text it
  // took, "" when it took none.
  std::string HistoryTakesACopy(ClipboardHistory& history, const std::string& text) {
    for (int attempt = 1; attempt <= 10; ++attempt) {
      const std::string probe = text + "-" + std::to_string(attempt);
      CopyByOtherProgram("clipboard", probe);
      if (history.WaitForNewest(probe, 3s)) return probe;
    }
    return {};
  }
  // How many monitor warnings the program shows in `report`: boxes with their text.
  static int Warnings(const std::string& report) {
    int boxes = 0;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("window \"Warning\" name=MsgBox", 0) == 0) ++boxes;
    }
    EXPECT_EQ(HasLine(report, {"memo " + Quoted(kWarningText)}), boxes > 0) << report;
    return boxes;
  }
  // The warning of one copy, once the history (if any) has dealt with the copy: one box when a
  // monitor asked, none without one; answered.
  void WarnedOnceIf(ProgramRun& run, ClipboardHistory* history, const std::string& shot) {
    if (history == nullptr) {
      EXPECT_EQ(Warnings(StateReport(run)), 0) << "a warning without a monitor";
      return;
    }
    ASSERT_FALSE(HistoryTakesACopy(*history, "history-after-" + shot).empty()) << history->Log();
    const std::string report = WaitForState(
        run, [](const std::string& now) { return Warnings(now) > 0; }, "no monitor warning");
    EXPECT_EQ(Warnings(report), 1) << "the warning came more than once for one copy";
    SettledScreenshot(shot);
    SendKeys(WaitForWindow("Warning"), "Return");
    WaitForState(
        run, [](const std::string& now) { return Warnings(now) == 0; }, "the warning stays");
  }
  void WaitSelected(ProgramRun& run, const std::string& title) {
    WaitForState(
        run,
        [&](const std::string& report) {
          return HasLine(report, {"row " + Quoted(title), " selected"});
        },
        title + " is not selected");
  }

  static constexpr char kWarningText[] =
      "Some application monitors the clipboard.\nIt is security risk for you.";
};

TEST_P(ClipboardHistoryE2eTest, EachCopyIsPastedOnceAndTheHistoryKeepsNone) {
  const HistoryCase& c = GetParam();
  if (RunCommand("command -v xclip").exit_code != 0) GTEST_SKIP() << "xclip is not installed";
  if (c.history && ClipboardHistory::Program().empty()) GTEST_SKIP() << "copyq is not installed";
  WriteDatabase({{{0, "Mail"}, {1, "jdoe"}, {8, "s3cret"}}, {{0, "Wifi"}, {8, "w1f1-key"}}});
  WriteSettings(/*monitor_warning=*/true, /*timeout_sec=*/0);
  if (std::string(c.scale) != "1") environment_["QT_SCALE_FACTOR"] = c.scale;

  std::optional<ClipboardHistory> history;
  if (c.history) {
    history.emplace(environment_, root_ + "/history");
    ASSERT_FALSE(HistoryTakesACopy(*history, "history-ready").empty()) << history->Log();
  }

  ProgramRun& run = Start();
  const std::string window = WaitForMainWindow(run);
  ASSERT_FALSE(window.empty());
  OpenDatabase(run, window);
  WaitSelected(run, "Mail");

  // The password of "Mail", pasted after its monitor window; the user name queued behind it,
  // pasted after its own; then nothing.
  CopyPassword(window);
  EXPECT_EQ(PasteTheOffer(run, c.history), "s3cret");
  EXPECT_EQ(PasteTheOffer(run, c.history), "jdoe");
  EXPECT_TRUE(WaitFor([&] { return NobodyOffers(); }, 5s)) << "the clipboard stays ours";
  EXPECT_EQ(Read().value_or(""), "");
  WarnedOnceIf(run, history ? &*history : nullptr, "3-warning");

  // "Wifi" has no user name: its password is pasted once, and a second paste gets nothing.
  SendKeys(window, "Down");
  WaitSelected(run, "Wifi");
  CopyPassword(window);
  EXPECT_EQ(PasteTheOffer(run, c.history), "w1f1-key");
  EXPECT_EQ(Read().value_or(""), "") << "a second paste";
  EXPECT_TRUE(WaitFor([&] { return NobodyOffers(); }, 5s));
  WarnedOnceIf(run, history ? &*history : nullptr, "4-warning-second-copy");
  Screenshot("5-after-pastes");

  if (history) {
    // Every item is a copy of the test's other program (the history took the last one after
    // it had dealt with the program's copies).
    const std::optional<std::vector<std::string>> items = history->Items();
    ASSERT_TRUE(items.has_value()) << history->Log();
    ASSERT_FALSE(items->empty());
    EXPECT_EQ(items->front().rfind("history-after-4-warning-second-copy", 0), 0u) << items->front();
    for (const std::string& item : *items) {
      EXPECT_EQ(item.rfind("history-", 0), 0u)
          << "the history kept a copy of the program: " << item << "\n"
          << history->Log();
      for (const char* secret : {"s3cret", "jdoe", "w1f1-key"}) {
        EXPECT_EQ(item.find(secret), std::string::npos) << "the history kept " << secret;
      }
    }
  }
  EndsCleanly(run);
}

INSTANTIATE_TEST_SUITE_P(Histories, ClipboardHistoryE2eTest,
                         ::testing::Values(HistoryCase{"WithHistory", true, "1"},
                                           HistoryCase{"WithHistoryScaled", true, "1.5"},
                                           HistoryCase{"WithoutHistory", false, "1"}),
                         [](const ::testing::TestParamInfo<HistoryCase>& param_info) {
                           return std::string(param_info.param.name);
                         });

}  // namespace
}  // namespace pelorin::e2e
