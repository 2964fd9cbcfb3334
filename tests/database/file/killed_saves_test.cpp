// A database with attachments saved by a process that is killed, at every step of the save and
// at random moments, for both reasons the save rewrites the file in place (a second hard link; a
// file of another owner in a shared folder, saved by a member of its group) and for the replacing
// save. The next open, by the file's owner, always finds the old or the new database whole, its
// attachments readable, and is told when it finished a save; once the database is opened and
// saved again nothing is left beside it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>

#include "database/attachments/record_attachments.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"
#include "database/streams/std_memory_stream.h"
#include "database/support/attachments_test_support.h"
#include "database/support/database_file_test_support.h"
#include "platform/text_time/clock.h"
#include "support/shared_folder.h"

namespace pelorin::file_testing {
namespace {

using pelorin::attachment_testing::RandomBytes;
using pelorin::attachment_testing::ReadContent;
using pelorin::testing::ExitCode;
using pelorin::testing::NameOf;
using pelorin::testing::Spawn;
using Fallback = pelorin::testing::SaveFallback;
using namespace std::chrono_literals;

constexpr size_t kChanging = 128 * 1024;
// A user outside the team of the shared folder.
constexpr uid_t kOutsider = 34567;
constexpr size_t kSteady = 1024 * 1024;

std::string Version(uint64_t version) { return "version " + std::to_string(version); }

// Whether process `pid` comes to have `path` open, looked at every millisecond for up to a
// minute.
bool HoldsOpen(pid_t pid, const std::string& path) {
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  const auto until = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < until) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(fds, ec)) {
      std::error_code gone;
      if (std::filesystem::read_symlink(entry.path(), gone) == path) return true;
    }
    const timespec step{0, 1'000'000};
    ::nanosleep(&step, nullptr);
  }
  return false;
}

void SetContent(TPwdFileAttach& file, const std::string& bytes) {
  TStdMemoryStream source;
  source.WriteBuffer(bytes.data(), bytes.size());
  source.SetPosition(0);
  file.SetContent(source, static_cast<uint32_t>(bytes.size()));
}

// The changes of one version: the description and the content of one of two attachments.
void MakeVersion(TPwdBase& base, uint64_t version) {
  base.SetDescription(Version(version));
  auto* record = static_cast<TPwdPassword*>(base.AllRecords().Items().at(0));
  SetContent(record->GetFiles().GetItem(0), RandomBytes(kChanging, static_cast<uint32_t>(version)));
  base.SetModified(true);
}

// What an open of the file finds: the version of a whole database (-1 for anything else) and
// what it told.
struct Opened {
  int64_t version = -1;
  int completed_told = 0;
  int unfinished_told = 0;
  int other_told = 0;
};

Opened OpenAndCheck(const std::string& path) {
  Opened opened;
  std::vector<std::string> told;
  EngineRunState().MsgBoxProc = [&told](const std::string& text, uint32_t) {
    told.push_back(text);
    return IDOK;
  };
  try {
    TPwdBase base;
    base.SetFileName(path);
    base.Open(kDbPassword);
    auto* record = static_cast<TPwdPassword*>(base.AllRecords().Items().at(0));
    const std::string description = base.Description();
    const uint64_t version = std::stoull(description.substr(description.find(' ') + 1));
    if (description == Version(version) && record->GetFiles().Count() == 2 &&
        ReadContent(record->GetFiles().GetItem(0)) ==
            RandomBytes(kChanging, static_cast<uint32_t>(version)) &&
        ReadContent(record->GetFiles().GetItem(1)) == RandomBytes(kSteady, 7)) {
      opened.version = static_cast<int64_t>(version);
    }
  } catch (const std::exception& e) {
    told.push_back(std::string("open: ") + e.what());
  }
  for (const std::string& text : told) {
    if (text.find("The save has been completed") != std::string::npos) {
      ++opened.completed_told;
    } else if (text.find("only a user who may write the file can complete it") !=
               std::string::npos) {
      ++opened.unfinished_told;
    } else {
      ++opened.other_told;
      std::fprintf(stderr, "told: %s\n", text.c_str());
    }
  }
  EngineRunState().MsgBoxProc = nullptr;
  return opened;
}

class KilledSavesTest : public DatabaseFileTest {
 protected:
  // The shared folder with the database at version 1; false when the set-up needs root.
  bool Prepare(Fallback fallback) {
    fallback_ = fallback;
    folder_ = Path("team");
    db_ = folder_ + "/vault.pwd";
    link_ = folder_ + "/vault-link.pwd";
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
    EXPECT_EQ(::mkdir(folder_.c_str(), 0700), 0);
    {
      TPwdBase base;
      base.SetFileName(db_);
      base.SetPassword(kDbPassword);
      TPwdPassword* record = AddRecord(base, {{0, "Holder of the files"}});
      for (const char* name : {"changing.bin", "steady.bin"}) {
        TPwdFileAttach& file = record->GetFiles().AddNew(true);
        file.Name = name;
      }
      SetContent(record->GetFiles().GetItem(1), RandomBytes(kSteady, 7));
      MakeVersion(base, 1);
      base.Save();
    }
    return pelorin::testing::ShareFile(fallback, dir_, folder_, db_, link_);
  }

  template <class F>
  pid_t SpawnMember(F body) {
    return pelorin::testing::SpawnMember(fallback_, body);
  }

  // The next open: by the file's owner for a file of another owner, in a process of its own.
  Opened NextOpen() { return Finish(StartOpen(OpenerIs::Owner)); }

  enum class OpenerIs { Owner, Reader };
  struct OpenRunning {
    pid_t pid = -1;
    int result = -1;
  };
  // An open in a process of its own: by the file's owner as NextOpen, or by a user outside the
  // team who may read the file but not write it.
  OpenRunning StartOpen(OpenerIs who) {
    int result[2];
    EXPECT_EQ(::pipe(result), 0);
    auto open = [this, result] {
      ::close(result[0]);
      const Opened opened = OpenAndCheck(fallback_ == Fallback::HardLink ? link_ : db_);
      return ::write(result[1], &opened, sizeof opened) == sizeof opened ? 0 : 1;
    };
    const pid_t pid = who == OpenerIs::Owner
                          ? pelorin::testing::SpawnOwner(fallback_, open)
                          : pelorin::testing::SpawnAs(kOutsider, kOutsider, open);
    ::close(result[1]);
    return {pid, result[0]};
  }
  static Opened Finish(const OpenRunning& running) {
    Opened opened;
    EXPECT_EQ(::read(running.result, &opened, sizeof opened), static_cast<ssize_t>(sizeof opened));
    ::close(running.result);
    EXPECT_EQ(ExitCode(running.pid), 0);
    return opened;
  }

  // Lets users outside the team read the file (not write it) and pass to it.
  void LetOthersRead() {
    ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(folder_.c_str(), fallback_ == Fallback::OtherOwner ? 02775 : 0755), 0);
    ASSERT_EQ(::chmod(db_.c_str(), 0664), 0);
  }

  // A save of `version` by the member that stops right after the first piece of its rewrite
  // (the file half rewritten) until it is killed.
  pid_t StartSaveStoppingInItsRewrite(uint64_t version, pelorin::testing::StopPoint& stopped) {
    return SpawnMember([&, version] {
      try {
        TPwdBase base;
        base.SetFileName(db_);
        base.Open(kDbPassword);
        MakeVersion(base, version);
        base.SetSaveStepFault([&](SafeSaveStep step) {
          if (step == SafeSaveStep::RewriteInPlace) (void)stopped.Stop();
          return 0;
        });
        base.Save();
      } catch (const std::exception& e) {
        std::fprintf(stderr, "save: %s\n", e.what());
      }
      return 1;
    });
  }

  // The member opens the database and saves `version`, a minute and more after the kills.
  void OpenAndSaveAgain(uint64_t version) {
    const pid_t pid = SpawnMember([&] {
      ManualClock later(1000, std::chrono::system_clock::now() + 2min);
      ScopedClockOverride use(later);
      try {
        TPwdBase base;
        base.SetFileName(db_);
        base.Open(kDbPassword);
        MakeVersion(base, version);
        base.Save();
      } catch (const std::exception& e) {
        std::fprintf(stderr, "save: %s\n", e.what());
        return 1;
      }
      return 0;
    });
    ASSERT_EQ(ExitCode(pid), 0);
  }

  std::vector<std::string> Leftovers() const {
    return pelorin::testing::LeftBeside(folder_, db_, link_);
  }

  Fallback fallback_ = Fallback::Replaced;
  std::string folder_, db_, link_;
};

TEST_F(KilledSavesTest, AKillAtEveryStepLeavesTheOldOrTheNewDatabaseWhole) {
  for (const Fallback fallback : {Fallback::HardLink, Fallback::OtherOwner, Fallback::Replaced}) {
    for (const pelorin::testing::KillPoint& point : pelorin::testing::kKillPoints) {
      SCOPED_TRACE(std::string(NameOf(fallback)) + ", step " +
                   std::to_string(static_cast<int>(point.step)));
      if (!Prepare(fallback)) GTEST_SKIP() << "a file of another owner needs root";
      const pid_t saver = SpawnMember([&] {
        try {
          TPwdBase base;
          base.SetFileName(db_);
          base.Open(kDbPassword);
          MakeVersion(base, 2);
          base.SetSaveStepFault([&point](SafeSaveStep step) {
            if (step == point.step) ::raise(SIGKILL);
            return 0;
          });
          base.Save();
          return base.LastSave().method == SafeSaveMethod::Replaced ? 0 : 1;
        } catch (const std::exception& e) {
          std::fprintf(stderr, "save: %s\n", e.what());
          return 2;
        }
      });
      const bool runs = pelorin::testing::SaveRuns(fallback, point.step);
      EXPECT_EQ(ExitCode(saver), runs ? 1000 + SIGKILL : (fallback != Fallback::Replaced ? 1 : 0));
      const Opened opened = NextOpen();
      EXPECT_EQ(opened.version, pelorin::testing::LeavesNew(fallback, point) ? 2 : 1);
      EXPECT_EQ(opened.completed_told, pelorin::testing::NextOpenFinishes(fallback, point) ? 1 : 0);
      EXPECT_EQ(opened.other_told, 0) << "no archive error, nothing else";
      OpenAndSaveAgain(3);
      EXPECT_EQ(NextOpen().version, 3);
      EXPECT_EQ(Leftovers(), std::vector<std::string>{});
    }
  }
}

// An open that comes while a save rewrites the file waits for the rewrite; when that save is
// killed with the file half rewritten, the open finishes the save from its copy before it
// reads, and finds the new database whole.
TEST_F(KilledSavesTest, AnOpenWaitingForARewriteThatIsKilledFinishesTheSaveFirst) {
  for (const Fallback fallback : {Fallback::HardLink, Fallback::OtherOwner}) {
    SCOPED_TRACE(NameOf(fallback));
    if (!Prepare(fallback)) GTEST_SKIP() << "a file of another owner needs root";
    pelorin::testing::StopPoint stopped;
    const pid_t saver = StartSaveStoppingInItsRewrite(2, stopped);
    ASSERT_TRUE(stopped.WaitStopped());
    const OpenRunning open = StartOpen(OpenerIs::Owner);
    // Once the open holds the file it has passed its look for unfinished saves (the save is
    // still running then) and waits for the rewrite's turn.
    ASSERT_TRUE(HoldsOpen(open.pid, fallback == Fallback::HardLink ? link_ : db_))
        << "the open never opened the file";
    ASSERT_EQ(::kill(saver, SIGKILL), 0);
    ASSERT_EQ(ExitCode(saver), 1000 + SIGKILL);
    const Opened opened = Finish(open);
    EXPECT_EQ(opened.version, 2);
    EXPECT_EQ(opened.completed_told, 1);
    EXPECT_EQ(opened.other_told, 0);
    OpenAndSaveAgain(3);
    EXPECT_EQ(NextOpen().version, 3);
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
  }
}

// A user who may read the file but not write it cannot finish a save that stopped in its
// rewrite: the open reads nothing of the unfinished file and says why, and the copy stays for
// the next open of someone who may write the file, which finishes the save. Once the rewrite
// was whole, only the copy's removal is left, and the file opens.
TEST_F(KilledSavesTest, WhoMayOnlyReadTheFileIsToldASaveWaitsForAWriter) {
  struct Case {
    SafeSaveStep killed_at;
    bool opens;  // else the open says the save waits for a writer
  };
  const Case cases[] = {
      {SafeSaveStep::Close, false},
      {SafeSaveStep::RewriteInPlace, false},
      {SafeSaveStep::FlushTarget, true},
  };
  for (const Fallback fallback : {Fallback::HardLink, Fallback::OtherOwner}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(NameOf(fallback)) + ", step " +
                   std::to_string(static_cast<int>(c.killed_at)));
      if (!Prepare(fallback)) GTEST_SKIP() << "a file of another owner needs root";
      ASSERT_NO_FATAL_FAILURE(LetOthersRead());
      const pid_t saver = SpawnMember([&] {
        TPwdBase base;
        base.SetFileName(db_);
        base.Open(kDbPassword);
        MakeVersion(base, 2);
        base.SetSaveStepFault([&c](SafeSaveStep step) {
          if (step == c.killed_at) ::raise(SIGKILL);
          return 0;
        });
        base.Save();
        return 1;
      });
      ASSERT_EQ(ExitCode(saver), 1000 + SIGKILL);
      const std::string before = ReadFile(db_);
      const std::vector<std::string> copies = Leftovers();
      ASSERT_EQ(copies.size(), 1u);

      const Opened read = Finish(StartOpen(OpenerIs::Reader));
      EXPECT_EQ(read.version, c.opens ? 2 : -1);
      EXPECT_EQ(read.unfinished_told, c.opens ? 0 : 1);
      EXPECT_EQ(read.completed_told + read.other_told, 0);
      EXPECT_EQ(ReadFile(db_), before);
      EXPECT_EQ(Leftovers(), copies);

      const Opened next = NextOpen();
      EXPECT_EQ(next.version, 2);
      EXPECT_EQ(next.completed_told, c.opens ? 0 : 1);
      EXPECT_EQ(Leftovers(), std::vector<std::string>{});
    }
  }
}

// A save that waits in the middle keeps its temporary file while another database of the folder
// is opened and saved a long while later, and then ends well.
TEST_F(KilledSavesTest, ASaveThatIsRunningKeepsItsTemporaryFile) {
  ASSERT_TRUE(Prepare(Fallback::Replaced));
  pelorin::testing::StopPoint paused;
  const pid_t saver = Spawn([&] {
    try {
      TPwdBase base;
      base.SetFileName(db_);
      base.Open(kDbPassword);
      MakeVersion(base, 2);
      base.SetSaveStepFault([&](SafeSaveStep step) {
        return step == SafeSaveStep::Close && !paused.Stop() ? EIO : 0;
      });
      base.Save();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "save: %s\n", e.what());
      return 1;
    }
    return 0;
  });
  ASSERT_TRUE(paused.WaitStopped());
  const std::vector<std::string> live = Leftovers();
  ASSERT_EQ(live.size(), 1u);
  {
    ManualClock later(1000, std::chrono::system_clock::now() + 1h);
    ScopedClockOverride use(later);
    TPwdBase other;
    other.SetFileName(folder_ + "/other.pwd");
    other.SetPassword(kDbPassword);
    other.Save();
    other.Close();
    other.Open(kDbPassword);
    other.SetDescription("saved again");
    other.Save();
  }
  std::vector<std::string> left = Leftovers();
  EXPECT_EQ(std::count(left.begin(), left.end(), live[0]), 1);
  ASSERT_TRUE(paused.Resume());
  EXPECT_EQ(ExitCode(saver), 0);
  EXPECT_EQ(NextOpen().version, 2);
  EXPECT_EQ(Leftovers(), std::vector<std::string>{"other.pwd"});
}

// The member saves one version after the other and is killed at a random moment, again and
// again: every next open finds a whole database, never older than the one found before. The
// moment is drawn from the few milliseconds after a save began to put its new content in place
// (the rewrite, or the rename), where a kill does harm if any.
TEST_F(KilledSavesTest, RandomKillsNeverDamageTheDatabase) {
  constexpr auto kPerFallback = 3s;
  std::mt19937 random(31012024);
  for (const Fallback fallback : {Fallback::HardLink, Fallback::OtherOwner, Fallback::Replaced}) {
    SCOPED_TRACE(NameOf(fallback));
    if (!Prepare(fallback)) GTEST_SKIP() << "a file of another owner needs root";
    const SafeSaveStep placing =
        fallback == Fallback::Replaced ? SafeSaveStep::Close : SafeSaveStep::RecordRewrite;
    int64_t last = 1;
    int kills = 0;
    int completed = 0;
    const auto until = std::chrono::steady_clock::now() + kPerFallback;
    while (std::chrono::steady_clock::now() < until || kills < 8) {
      int placed[2];
      ASSERT_EQ(::pipe2(placed, O_NONBLOCK), 0);
      const uint64_t first = static_cast<uint64_t>(last) + 1;
      const pid_t saver = SpawnMember([&] {
        ::close(placed[0]);
        try {
          TPwdBase base;
          base.SetFileName(db_);
          base.Open(kDbPassword);
          base.SetSaveStepFault([&](SafeSaveStep step) {
            const char mark = 'p';
            if (step == placing) (void)!::write(placed[1], &mark, 1);
            return 0;
          });
          for (uint64_t v = first;; ++v) {
            MakeVersion(base, v);
            base.Save();
          }
        } catch (const std::exception& e) {
          std::fprintf(stderr, "save: %s\n", e.what());
          return 1;
        }
      });
      ::close(placed[1]);
      pollfd wait{placed[0], POLLIN, 0};
      ASSERT_EQ(::poll(&wait, 1, 60'000), 1) << "the saver never came to put a save in place";
      const timespec delay{0, static_cast<long>(random() % 8'000'000)};
      ::nanosleep(&delay, nullptr);
      ::kill(saver, SIGKILL);
      ASSERT_EQ(ExitCode(saver), 1000 + SIGKILL);
      ::close(placed[0]);
      ++kills;
      const Opened opened = NextOpen();
      completed += opened.completed_told;
      EXPECT_EQ(opened.other_told, 0);
      if (opened.version < last) {
        ADD_FAILURE() << "after kill " << kills << " the database holds " << opened.version
                      << ", last " << last;
        break;
      }
      last = opened.version;
    }
    std::string key = NameOf(fallback);
    std::replace(key.begin(), key.end(), ' ', '_');
    RecordProperty(key + "_kills", kills);
    RecordProperty(key + "_finished_by_next_open", completed);
    RecordProperty(key + "_versions_saved", static_cast<int>(last));
    OpenAndSaveAgain(static_cast<uint64_t>(last) + 1);
    EXPECT_EQ(NextOpen().version, last + 1);
    EXPECT_EQ(Leftovers(), std::vector<std::string>{}) << "no stale temporary file is left";
  }
}

}  // namespace
}  // namespace pelorin::file_testing
