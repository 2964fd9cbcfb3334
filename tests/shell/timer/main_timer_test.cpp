// The main timer and the options behind it: the time-outs computed in 64 bits and held in range
// (the values where 32 bits wrap among them), the database's own rule, the idle time across the
// tick's wrap, the close in two ticks that waits for the automatic-refresh lock, a shared
// database that is asked about rather than saved, a failed save before the close, and the log.
#include "shell/timer/main_timer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

#include "gui/application/messages.h"
#include "gui/controls/paint_box.h"
#include "gui/dialogs/message_box.h"
#include "gui/dialogs/modal_script.h"
#include "gui/services/auto_refresh.h"
#include "platform/settings/settings_store.h"
#include "platform/text_time/clock.h"
#include "shell/program/app_options.h"
#include "shell/saving/main_window_saving_test.h"
#include "shell/settings/apply_settings.h"

namespace pelorin::shell {
namespace {

using testing::Change;
using testing::FilesIn;
using testing::WriteDatabaseWithFolder;

// The cap of every time-out in milliseconds. A longer time must end here: taken modulo 2^32 it
// could become a very short one.
constexpr uint32_t kLongest = std::numeric_limits<uint32_t>::max();

// Runs the option reader against a real settings file in the test's program folder, one file for
// each case.
class AutoCloseTimeoutTest : public pelorin::testing::FolderTest {
 protected:
  // Each call replaces the whole file, so no option of an earlier case remains. The temporary
  // stream closes at the end of its statement, so the text is on disk before the settings held in
  // memory are dropped and read again.
  uint32_t TimeoutFor(const std::string& options) {
    std::ofstream(program_ + "/pelorin.ini", std::ios::trunc) << "[Options]\n" << options;
    FreeAppSettings();
    const SettingsGroup group(false);
    return ReadAutoCloseTimeout(AppSettings());
  }
};

TEST_F(AutoCloseTimeoutTest, SecondsBecomeMillisecondsWithoutWrapping) {
  struct Case {
    const char* options;
    uint32_t timeout;
  };
  // The first row gives the default, five minutes. AutoCloseTime counts minutes and
  // AutoCloseTimeSec seconds; with both present the seconds win, so 1 minute and 90 s give 90000.
  // Only AutoClose=0 gives 0, which means never; any other short or negative time is raised to
  // 3000. 4294967 s is the last whole second below the cap, and 35791395 minutes are 2147483700 s,
  // already more than a signed 32-bit number holds.
  const Case cases[] = {
      {"", 300000},
      {"AutoClose=0\nAutoCloseTimeSec=60\n", 0},
      {"AutoCloseTime=10\n", 600000},
      {"AutoCloseTimeSec=1\n", 3000},
      {"AutoCloseTimeSec=0\n", 3000},
      {"AutoCloseTimeSec=-5\n", 3000},  // not "never"
      {"AutoCloseTimeSec=-2147483648\n", 3000},
      {"AutoCloseTimeSec=3\n", 3000},
      {"AutoCloseTimeSec=4\n", 4000},
      {"AutoCloseTimeSec=4294967\n", 4294967000u},
      {"AutoCloseTimeSec=4294968\n", kLongest},  // 32 bits would give 704 ms, then 3 s
      {"AutoCloseTimeSec=2147483647\n", kLongest},
      {"AutoCloseTime=35791395\n", kLongest},  // minutes * 60 beyond 32 bits
      {"AutoCloseTime=-1\n", 3000},
      {"AutoCloseTime=1\nAutoCloseTimeSec=90\n", 90000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TimeoutFor(c.options), c.timeout) << c.options;
  }
}

TEST_F(AutoCloseTimeoutTest, TheDatabaseMayHaveItsOwnRule) {
  struct Case {
    uint32_t options;
    int32_t seconds;
    uint32_t timeout;
  };
  // The database's seconds count only with kOptionOwnAutoClose; without it the 60000 passed in
  // comes back, even with kOptionCloseWhenInactive set. Its own rule keeps the same limits: 1 s is
  // raised to 3000 and 4294968 s stops at the cap.
  const Case cases[] = {
      {0, 10, 60000},  // the program's rule
      {kOptionCloseWhenInactive, 10, 60000},
      {kOptionOwnAutoClose, 10, 0},  // its own rule: never
      {kOptionOwnAutoClose | kOptionCloseWhenInactive, 10, 10000},
      {kOptionOwnAutoClose | kOptionCloseWhenInactive, 1, 3000},
      {kOptionOwnAutoClose | kOptionCloseWhenInactive, -1, 3000},
      {kOptionOwnAutoClose | kOptionCloseWhenInactive, 4294968, kLongest},
  };
  for (const Case& c : cases) {
    TPwdBase db;
    db.SetOptions(c.options);
    db.SetInactiveTimeout(c.seconds);
    EXPECT_EQ(DatabaseAutoCloseTimeout(db, 60000), c.timeout) << c.options << " " << c.seconds;
  }
}

// Drives the timer's handler by hand on a manual clock, so idle times are exact and no tick comes
// unless a test asks for it. The time-out is 3000 ms and the last input is at tick 0 unless a test
// changes them.
class MainTimerTest : public testing::MainWindowSavingTest {
 protected:
  void SetUp() override {
    MainWindowSavingTest::SetUp();
    clock_override_ = std::make_unique<ScopedClockOverride>(clock_);
    MainTimerState().ExpiryCheckDay = Today();
    AppOptions().AutoCloseTimeout = 3000;
    Input(0);
  }
  // The lock is shared by the whole program: a count left above zero would hold back the closes of
  // later tests.
  void TearDown() override {
    while (AutoRefreshLock() > 0) UnlockAutoRefresh();
    clock_override_.reset();
    MainWindowSavingTest::TearDown();
  }
  // User input at the tick.
  void Input(uint32_t tick) {
    clock_.SetTick(tick);
    gui::Message key{nullptr, gui::WM_KEYDOWN, 0x41, 0, 0};
    NoteUserActivity(key);
  }
  void TickAt(uint32_t tick) {
    clock_.SetTick(tick);
    Handlers().MainTimerTick(*mf_);
  }

  // Declared before the override that refers to it, so it is destroyed after it.
  ManualClock clock_{0, std::chrono::system_clock::now()};
  std::unique_ptr<ScopedClockOverride> clock_override_;
};

TEST_F(MainTimerTest, AnIdleDatabaseIsMarkedOnOneTickAndClosedOnTheNextWithoutTheLock) {
  TPwdBase& db = OpenTheDatabase("Family");
  Change(db, "unsaved");
  const std::string before = ReadFile(db.FileName());
  Input(0);
  struct Step {
    uint32_t tick;
    bool lock;
    bool input_before;
    bool marked;
    bool open;
  };
  // The input of the 4500 row comes at 4400. The idle time is then 600 ms at 5000 and 3100 ms at
  // 7500, where the database is marked afresh; the close still needs one more tick.
  const Step steps[] = {
      {1000, false, false, false, true},
      {3000, false, false, true, true},  // idle for the time-out: marked
      {3500, true, false, true, true},   // the lock holds the close back; the mark stays
      {4000, true, false, true, true},
      {4500, true, true, false, true},    // input: the mark lapses
      {5000, false, false, false, true},  // not idle long enough
      {7500, false, false, true, true},
      {8000, false, false, false, false},  // saved and closed
  };
  for (const Step& s : steps) {
    if (s.input_before) Input(s.tick - 100);
    // The lock is held only during the tick, so each row stands for itself.
    if (s.lock) LockAutoRefresh();
    TickAt(s.tick);
    if (s.lock) UnlockAutoRefresh();
    EXPECT_EQ(db.NeedToClose(), s.marked) << "tick " << s.tick;
    EXPECT_EQ(db.IsOpen(), s.open) << "tick " << s.tick;
  }
  EXPECT_FALSE(db.Modified());
  // The file has changed and one backup exists: the close went through a real save.
  EXPECT_NE(ReadFile(db.FileName()), before);
  EXPECT_EQ(FilesIn(backups_).size(), 1u);
  EXPECT_EQ(Tree().Top(0)->ChildCount(), 0);
}

// The tick is smaller after the wrap than at the last input, so only an unsigned difference gives
// the idle time: 0x100 - 0xFFFFF000 is 0x1100, or 4352. Comparing the two ticks directly would go
// wrong here.
TEST_F(MainTimerTest, TheIdleTimeIsCountedAcrossTheWrapOfTheTick) {
  TPwdBase& db = OpenTheDatabase("Family");
  Input(0xFFFFF000u);
  TickAt(0xFFFFF800u);  // 2048 ms
  EXPECT_FALSE(db.NeedToClose());
  TickAt(0x00000100u);  // 4352 ms, past the wrap
  EXPECT_TRUE(db.NeedToClose());
  TickAt(0x00000300u);
  EXPECT_FALSE(db.IsOpen());
}

TEST_F(MainTimerTest, AModifiedSharedDatabaseIsAskedAboutInsteadOfSaved) {
  TPwdBase& db = OpenTheDatabase("Shared", true);
  Change(db, "left over");
  const std::string before = ReadFile(db.FileName());
  TickAt(3000);
  ASSERT_TRUE(db.NeedToClose());
  // Queued before the tick, because the question is asked and answered inside it. No closes the
  // database and drops the change, so the file must stay as it was.
  gui::QueueModalResult(IDNO);
  TickAt(3500);
  EXPECT_FALSE(db.IsOpen());
  EXPECT_EQ(ReadFile(db.FileName()), before);
}

TEST_F(MainTimerTest, AFailedSaveKeepsTheDatabaseOpenAndTheNextTicksTryAgain) {
  TPwdBase& db = OpenTheDatabase("Family");
  Change(db, "unsaved");
  // Makes the write of the save fail as on a full disk, until the fault is taken away below.
  db.SetSaveWriteFault([] { return ENOSPC; });
  TickAt(3000);
  std::string shown;
  testing::AnswerMessageBox(IDOK, &shown);
  TickAt(3500);
  EXPECT_NE(shown.find(db.FileName()), std::string::npos) << shown;
  EXPECT_TRUE(db.IsOpen());
  EXPECT_TRUE(db.Modified());
  EXPECT_TRUE(db.NeedToClose());  // marked again, as it stays idle
  db.SetSaveWriteFault(nullptr);
  // The mark set again by the failed tick is enough: this tick saves and closes without another
  // one to mark first.
  TickAt(4000);
  EXPECT_FALSE(db.IsOpen());
  EXPECT_FALSE(db.Modified());
}

// The portable settings file is in UTF-16, which the program cannot write: the settings written
// are kept in memory, and the next tick tells the user so, once.
TEST_F(MainTimerTest, TheNoticeOfSettingsKeptInMemoryIsShownOnce) {
  const std::string ini = program_ + "/pelorin.ini";
  std::string wide;
  // A zero byte after each ASCII character makes the text UTF-16, low byte first, without a byte
  // order mark.
  for (const char c : std::string("[Options]\r\nBackupCnt=3\r\n")) {
    wide += c;
    wide += '\0';
  }
  std::ofstream(ini, std::ios::binary | std::ios::trunc) << wide;
  FreeAppSettings();
  {
    const SettingsGroup group(true);
    ASSERT_TRUE(group);
    AppSettings().WriteInteger("", "BackupCnt", 7);
  }
  EXPECT_EQ(AppSettings().ReadInteger("", "BackupCnt", 0), 7);
  std::string shown;
  testing::AnswerMessageBox(IDOK, &shown);
  TickAt(500);
  // The queued answer has been used, so the notice did appear.
  EXPECT_EQ(gui::PendingModalAnswers(), 0u);
  EXPECT_NE(shown.find(ini), std::string::npos) << shown;
  EXPECT_NE(shown.find("UTF-16"), std::string::npos) << shown;
  // Later writes are kept too, and nothing more is said.
  int more = 0;
  // Counts any further box and answers it, so an unexpected notice fails the test instead of
  // waiting for a user. The handler that was set before is put back after the tick.
  gui::ModalAnswer before = gui::SetUnansweredModalHandler([&more](gui::Form& box) {
    ++more;
    box.SetModalResult(gui::kModalOk);
  });
  {
    const SettingsGroup group(true);
    AppSettings().WriteInteger("", "BackupCnt", 8);
  }
  TickAt(1000);
  gui::SetUnansweredModalHandler(std::move(before));
  EXPECT_EQ(more, 0);
  EXPECT_EQ(AppSettings().ReadInteger("", "BackupCnt", 0), 8);
  // Both writes stayed in memory: the file still has its first bytes.
  std::ifstream in(ini, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), wide);
}

TEST_F(MainTimerTest, ATickInsideAnotherOnlyLogsAndChecksTheFolders) {
  TPwdBase& db = OpenTheDatabase("Family");
  Change(db, "unsaved");
  db.SetConcurrentWrite(true);  // the close asks, and the question runs further ticks
  TickAt(3000);
  bool open_in_nested_tick = false;
  // Runs while the tick at 3200 waits for its answer. The database is marked and idle in both
  // nested ticks, so either would close it under the open question if it did more than log and
  // check the folders.
  gui::QueueModalAnswer([&](gui::Form& box) {
    TickAt(3500);
    TickAt(4000);
    open_in_nested_tick = db.IsOpen() && db.NeedToClose();
    box.SetModalResult(IDNO);
  });
  TickAt(3200);
  EXPECT_TRUE(open_in_nested_tick);
  EXPECT_FALSE(db.IsOpen());
  // The last tick is 5000 + 29 * 500 = 19500, which is 4c2c in hexadecimal as the log writes it.
  // The log stays at its fixed length with the newest line at the end.
  for (int i = 0; i < 30; ++i) TickAt(5000 + 500 * static_cast<uint32_t>(i));
  ASSERT_EQ(MainTimerState().DiagnosticLog.size(), kDiagnosticLogLines);
  EXPECT_NE(MainTimerState().DiagnosticLog.back().find(": GetTickCount: 4c2c, FInactiveStart: 0"),
            std::string::npos)
      << MainTimerState().DiagnosticLog.back();
}

TEST_F(MainTimerTest, TheOptionsAreReadAndCountAsActivity) {
  WriteFile(program_ + "/pelorin.ini",
            "[Options]\nAutoCloseTimeSec=7\nBackupCnt=9\nBackupOnSave=0\nBackupPath=%APP%/bk\n"
            "DblClickAction=1\nTrayIconVisible=0\nDisableStartupGraphics=1\n");
  FreeAppSettings();
  clock_.SetTick(123456);
  ApplySettings(*mf_);
  // Applying the settings restarts the idle time at the current tick, so a shorter time-out is not
  // measured from older input.
  EXPECT_EQ(MainTimerState().FInactiveStart, 123456u);
  EXPECT_EQ(AppOptions().AutoCloseTimeout, 7000u);
  EXPECT_EQ(AppOptions().BackupCnt, 9);
  EXPECT_FALSE(AppOptions().BackupOnSave);
  EXPECT_EQ(BackupFolder(), program_ + "/bk");
  EXPECT_EQ(MainWindowOptions().DblClickAction, 1);
  EXPECT_TRUE(MainWindowOptions().DisableStartupGraphics);
  EXPECT_FALSE(MainWindowOptions().TrayIconVisible);
  EXPECT_FALSE(mf_->Ui().LogoBox->Visible());
  // These options are global and outlive the test, so they go back to their defaults.
  MainWindowOptions() = TMainWindowOptions{};
}

}  // namespace
}  // namespace pelorin::shell
