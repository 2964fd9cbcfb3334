// Saves killed at every step and at random moments, for both reasons a save rewrites its file in
// place (a second hard link; a file of another owner in a shared folder) and for the replacing
// save: the next open, by this user or the file's owner, always finds the old or the new content
// whole, and once the file is saved again nothing is left beside it. A save that is still
// running keeps its temporary file whatever the others clear away.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>

#include "platform/files/checked_io.h"
#include "platform/files/file_share.h"
#include "platform/files/rewrite_in_place.h"
#include "platform/files/safe_save.h"
#include "platform/files/save_leftovers.h"
#include "platform/files/temp_file.h"
#include "platform/support/platform_test_env.h"
#include "platform/text_time/clock.h"
#include "support/shared_folder.h"

namespace pelorin {
namespace {

using testing::ExitCode;
using testing::NameOf;
using testing::PlatformTest;
using testing::Spawn;
using Fallback = testing::SaveFallback;
using namespace std::chrono_literals;

// A content that shows whether it is whole: its version, then bytes that follow from it.
std::string Content(uint64_t version, size_t size) {
  std::string bytes(size, '\0');
  std::memcpy(bytes.data(), &version, sizeof version);
  for (size_t i = sizeof version; i < size; ++i) {
    bytes[i] = static_cast<char>((version * 131 + i * 7 + (i >> 9)) & 0xFF);
  }
  return bytes;
}

// The version of a whole content of this size, or -1 for anything else.
int64_t WholeVersion(const std::string& bytes, size_t size) {
  uint64_t version = 0;
  if (bytes.size() != size || size < sizeof version) return -1;
  std::memcpy(&version, bytes.data(), sizeof version);
  return bytes == Content(version, size) ? static_cast<int64_t>(version) : -1;
}

class InterruptedSaveTest : public PlatformTest {
 protected:
  static constexpr size_t kSize = 300 * 1024;

  // The folder and the file at version 1. Returns false (and the test is skipped) when the
  // setup needs root.
  bool Prepare(Fallback setup, size_t size = kSize) {
    setup_ = setup;
    size_ = size;
    folder_ = data_ + "/team";
    target_ = folder_ + "/vault.dat";
    link_ = folder_ + "/vault-link.dat";
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
    EXPECT_EQ(::mkdir(folder_.c_str(), 0700), 0);
    WriteFile(target_, Content(1, size_), 0660);
    // The others pass through the test's own folders to the shared one.
    if (setup == Fallback::OtherOwner) {
      EXPECT_EQ(::chmod(root_.c_str(), 0755), 0);
    }
    return testing::ShareFile(setup, data_, folder_, target_, link_);
  }

  template <class F>
  pid_t SpawnSaver(F body) {
    return testing::SpawnMember(setup_, body);
  }

  // The next open of the file: by its owner for a file of another owner. What it did to the
  // file (None also when it failed, which is a test failure).
  RewriteRecovery NextOpen() {
    auto open = [this] {
      try {
        return static_cast<int>(
            FinishInterruptedRewrite(setup_ == Fallback::HardLink ? link_ : target_));
      } catch (const std::exception& e) {
        ADD_FAILURE() << "next open: " << e.what();
        return 100;
      }
    };
    const int outcome = ExitCode(testing::SpawnOwner(setup_, open));
    EXPECT_LT(outcome, 100);
    return outcome < 100 ? static_cast<RewriteRecovery>(outcome) : RewriteRecovery::None;
  }

  // A save of `version` by the member, then the clearing of an open a minute later.
  void SaveAgainAndClear(uint64_t version) {
    const pid_t saver = SpawnSaver([&] {
      try {
        SaveFileSafely(target_, Content(version, size_));
      } catch (const std::exception& e) {
        std::fprintf(stderr, "save: %s\n", e.what());
        return 1;
      }
      return 0;
    });
    ASSERT_EQ(ExitCode(saver), 0);
    (void)RemoveStaleTempFiles(folder_, "ZQTF", std::chrono::system_clock::now() + 2 * 60s);
  }

  // A save of `version` by the member, killed when it begins to rewrite the file in place: its
  // recovery copy is whole beside the file.
  void SaveKilledInItsRewrite(uint64_t version) {
    const pid_t saver = SpawnSaver([&] {
      SafeSaveOptions options;
      options.fault_injector = [](SafeSaveStep step) {
        if (step == SafeSaveStep::RewriteInPlace) ::raise(SIGKILL);
        return 0;
      };
      (void)SaveFileSafely(target_, Content(version, size_), options);
      return 0;
    });
    ASSERT_EQ(ExitCode(saver), 1000 + SIGKILL);
  }

  // What the folder holds besides the file and its link.
  std::vector<std::string> Leftovers() const {
    return testing::LeftBeside(folder_, target_, link_);
  }

  Fallback setup_ = Fallback::Replaced;
  size_t size_ = kSize;
  std::string folder_, target_, link_;
};

// The kill comes at each step of the save in turn.
TEST_F(InterruptedSaveTest, AKillAtEveryStepLeavesTheOldOrTheNewContentWhole) {
  for (const Fallback setup : {Fallback::Replaced, Fallback::HardLink, Fallback::OtherOwner}) {
    for (const testing::KillPoint& point : testing::kKillPoints) {
      SCOPED_TRACE(std::string(NameOf(setup)) + ", step " +
                   std::to_string(static_cast<int>(point.step)));
      if (!Prepare(setup)) {
        GTEST_SKIP() << "a file of another owner needs root";
      }
      const pid_t saver = SpawnSaver([&] {
        SafeSaveOptions options;
        options.fault_injector = [&point](SafeSaveStep step) {
          if (step == point.step) ::raise(SIGKILL);
          return 0;
        };
        try {
          SaveFileSafely(target_, Content(2, size_), options);
        } catch (const std::exception&) {
          return 1;
        }
        return 0;  // the step is not one of this kind of save
      });
      EXPECT_EQ(ExitCode(saver), testing::SaveRuns(setup, point.step) ? 1000 + SIGKILL : 0);
      const RewriteRecovery recovery = NextOpen();
      if (testing::NextOpenFinishes(setup, point)) {
        EXPECT_EQ(recovery, RewriteRecovery::Completed);
      } else {
        EXPECT_NE(recovery, RewriteRecovery::Completed);
      }
      const int64_t version = WholeVersion(ReadFile(target_), size_);
      EXPECT_EQ(version, testing::LeavesNew(setup, point) ? 2 : 1);
      if (setup == Fallback::HardLink) {
        EXPECT_EQ(ReadFile(link_), ReadFile(target_));
      }
      SaveAgainAndClear(3);
      EXPECT_EQ(WholeVersion(ReadFile(target_), size_), 3);
      EXPECT_EQ(Leftovers(), std::vector<std::string>{});
    }
  }
}

// A child saves one version after the other and is killed at a random moment, again and again:
// after each kill the next open finds a whole version, never older than the last one found.
TEST_F(InterruptedSaveTest, RandomKillsNeverLeaveADamagedFile) {
  constexpr size_t kBig = 2u << 20;
  constexpr auto kPerSetup = 2000ms;
  std::mt19937 random(20240131);
  for (const Fallback setup : {Fallback::HardLink, Fallback::OtherOwner, Fallback::Replaced}) {
    SCOPED_TRACE(NameOf(setup));
    if (!Prepare(setup, kBig)) {
      GTEST_SKIP() << "a file of another owner needs root";
    }
    int64_t last = 1;
    int kills = 0;
    int damaged = 0;
    const auto until = std::chrono::steady_clock::now() + kPerSetup;
    while (std::chrono::steady_clock::now() < until || kills < 10) {
      int started[2];
      ASSERT_EQ(::pipe(started), 0);
      const uint64_t first = static_cast<uint64_t>(last) + 1;
      const pid_t saver = SpawnSaver([&] {
        ::close(started[0]);
        const char go = 'g';
        if (::write(started[1], &go, 1) != 1) return 2;
        for (uint64_t v = first;; ++v) {
          try {
            SaveFileSafely(target_, Content(v, size_));
          } catch (const std::exception& e) {
            std::fprintf(stderr, "save: %s\n", e.what());
            return 1;
          }
        }
      });
      ::close(started[1]);
      char go = 0;
      ASSERT_EQ(::read(started[0], &go, 1), 1);
      ::close(started[0]);
      // The fault: a kill at a random moment of the next few saves.
      const timespec delay{0, static_cast<long>(random() % 40'000'000)};
      ::nanosleep(&delay, nullptr);
      ::kill(saver, SIGKILL);
      ASSERT_EQ(ExitCode(saver), 1000 + SIGKILL);
      ++kills;
      (void)NextOpen();
      const int64_t version = WholeVersion(ReadFile(target_), size_);
      if (version < last) {
        ++damaged;
        ADD_FAILURE() << "after kill " << kills << " the file holds " << version << ", last "
                      << last;
        break;
      }
      last = version;
    }
    EXPECT_EQ(damaged, 0);
    std::string key = NameOf(setup);
    std::replace(key.begin(), key.end(), ' ', '_');
    RecordProperty(key + "_kills", kills);
    RecordProperty(key + "_versions_saved", static_cast<int>(last));
    SaveAgainAndClear(static_cast<uint64_t>(last) + 1);
    EXPECT_EQ(WholeVersion(ReadFile(target_), size_), last + 1);
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
  }
}

// Two programs open the file at the same moment after a save was killed in its rewrite (for a
// file of another owner: its owner and the member who saved): one finishes the rewrite, the
// other waits for it, and both then read the new content whole, round after round.
TEST_F(InterruptedSaveTest, OpensAtTheSameMomentAfterAKilledRewriteBothReadTheNewContent) {
  constexpr size_t kSmall = 200 * 1024;  // more than the first piece of a rewrite
  constexpr int kRounds = 60;
  for (const Fallback setup : {Fallback::HardLink, Fallback::OtherOwner}) {
    SCOPED_TRACE(NameOf(setup));
    if (!Prepare(setup, kSmall)) {
      GTEST_SKIP() << "a file of another owner needs root";
    }
    int wrong_reads = 0;
    int finished_by_none = 0;
    int finished_twice = 0;
    for (int round = 0; round < kRounds; ++round) {
      const uint64_t version = static_cast<uint64_t>(round) + 2;
      ASSERT_NO_FATAL_FAILURE(SaveKilledInItsRewrite(version));
      // Each open finishes what it can, then reads the file in its turn; it reports the version
      // it read (-1 for a damaged file) and whether it finished the save.
      int go[2];
      int report[2];
      ASSERT_EQ(::pipe(go), 0);
      ASSERT_EQ(::pipe(report), 0);
      auto open = [&] {
        ::close(go[1]);
        char c = 0;
        if (::read(go[0], &c, 1) != 0) return 3;
        int64_t got[2] = {0, -1};
        try {
          got[0] = FinishInterruptedRewrite(target_) == RewriteRecovery::Completed ? 1 : 0;
          const UniqueFd fd(::open(target_.c_str(), O_RDONLY | O_CLOEXEC));
          const RewriteTurn turn = RewriteTurn::ForReading(fd.Get(), target_, 30000);
          got[1] = WholeVersion(ReadFile(target_), size_);
        } catch (const std::exception& e) {
          std::fprintf(stderr, "open: %s\n", e.what());
        }
        return ::write(report[1], got, sizeof got) == sizeof got ? 0 : 4;
      };
      const pid_t first = SpawnSaver(open);
      const pid_t second = testing::SpawnOwner(setup_, open);
      ::close(go[0]);
      ::close(go[1]);  // both go
      ::close(report[1]);
      EXPECT_EQ(ExitCode(first), 0);
      EXPECT_EQ(ExitCode(second), 0);
      int finished = 0;
      int64_t got[2];
      while (::read(report[0], got, sizeof got) == sizeof got) {
        finished += static_cast<int>(got[0]);
        if (got[1] != static_cast<int64_t>(version)) ++wrong_reads;
      }
      ::close(report[0]);
      finished_by_none += finished == 0 ? 1 : 0;
      finished_twice += finished > 1 ? 1 : 0;
    }
    EXPECT_EQ(wrong_reads, 0) << "reads of a damaged file in " << kRounds << " rounds";
    EXPECT_EQ(finished_by_none, 0);
    EXPECT_EQ(finished_twice, 0);
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
  }
}

// The open that finishes a killed rewrite is killed itself: right after the first piece of its
// rewrite, with the file half rewritten, and then at random moments of a whole open's time
// (measured in the first round), several times over. The copy stays until the file is whole,
// so the open after the last kill still finishes the save, both names read the new content and
// nothing is left beside the file.
TEST_F(InterruptedSaveTest, AnOpenKilledWhileItFinishesARewriteLeavesItToTheNextOpen) {
  constexpr size_t kBig = 1u << 20;  // many pieces of a rewrite
  constexpr int kOpensKilledAtRandom = 2;
  constexpr auto kPerSetup = 2000ms;
  std::mt19937 random(20241224);
  for (const Fallback setup : {Fallback::HardLink, Fallback::OtherOwner}) {
    SCOPED_TRACE(NameOf(setup));
    if (!Prepare(setup, kBig)) {
      GTEST_SKIP() << "a file of another owner needs root";
    }
    // An open in a child of its own, killed after the first piece of its rewrite or, with
    // `after` set, that long after it began; its exit code (see ExitCode).
    auto killed_open = [&](std::optional<std::chrono::nanoseconds> after) {
      const pid_t opener = testing::SpawnOwner(setup_, [&] {
        try {
          return static_cast<int>(FinishInterruptedRewrite(target_, "ZQTF", 30000, [&after] {
            if (!after) ::raise(SIGKILL);
          }));
        } catch (const std::exception& e) {
          std::fprintf(stderr, "open: %s\n", e.what());
          return 100;
        }
      });
      if (after) {
        const timespec delay{0, static_cast<long>(after->count())};
        ::nanosleep(&delay, nullptr);
        ::kill(opener, SIGKILL);
      }
      return ExitCode(opener);
    };
    std::chrono::nanoseconds open_takes{0};
    int rounds = 0;
    int found_whole = 0;
    const auto until = std::chrono::steady_clock::now() + kPerSetup;
    for (uint64_t version = 2; std::chrono::steady_clock::now() < until || rounds < 5;
         ++version, ++rounds) {
      SCOPED_TRACE("round " + std::to_string(rounds));
      ASSERT_NO_FATAL_FAILURE(SaveKilledInItsRewrite(version));
      const std::string fresh = Content(version, size_);
      ASSERT_EQ(killed_open(std::nullopt), 1000 + SIGKILL);
      ASSERT_NE(ReadFile(target_), fresh) << "the file is half rewritten";
      for (int kill = 0; rounds > 0 && kill < kOpensKilledAtRandom; ++kill) {
        const int code = killed_open(std::chrono::nanoseconds(random() % (open_takes.count() + 1)));
        ASSERT_TRUE(code == 1000 + SIGKILL || code < 100) << "open ended " << code;
        // An open that finds the file whole but the copy still there came after a kill between
        // the rewrite and the removal of the copy.
        found_whole += code == static_cast<int>(RewriteRecovery::AlreadyWhole) ? 1 : 0;
      }
      const auto started = std::chrono::steady_clock::now();
      (void)NextOpen();
      if (rounds == 0) open_takes = std::chrono::steady_clock::now() - started;
      ASSERT_EQ(ReadFile(target_), fresh);
      if (setup == Fallback::HardLink) {
        ASSERT_EQ(ReadFile(link_), fresh);
      }
      (void)RemoveStaleTempFiles(folder_, "ZQTF", std::chrono::system_clock::now() + 2 * 60s);
      ASSERT_EQ(Leftovers(), std::vector<std::string>{});
    }
    std::string key = NameOf(setup);
    std::replace(key.begin(), key.end(), ' ', '_');
    RecordProperty(key + "_rounds", rounds);
    RecordProperty(key + "_opens_after_a_kill_that_found_the_file_whole", found_whole);
  }
}

// A recovery copy is written into the file only when nobody may have made or changed it who may
// not write the file: a member of the team who may only read the owner's file, but may make files
// in the team's folder, cannot make the owner's next open write his bytes into it.
TEST_F(InterruptedSaveTest, ACopyMadeByWhoMayNotWriteTheFileIsNotUsed) {
  struct Case {
    const char* what;
    uid_t copy_owner;
    mode_t file_mode;
    mode_t copy_mode;
    bool used;
  };
  const Case cases[] = {
      {"a member who may only read the file", testing::kTeamMember, 0640, 0640, false},
      {"a member who may write the file", testing::kTeamMember, 0660, 0660, true},
      {"the owner, the group may change the copy but not the file", testing::kFileOwner, 0640, 0660,
       false},
      {"the owner", testing::kFileOwner, 0640, 0640, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!Prepare(Fallback::OtherOwner)) {
      GTEST_SKIP() << "files of other owners need root";
    }
    ASSERT_EQ(::chmod(target_.c_str(), c.file_mode), 0);
    const std::optional<FileIdentity> identity = FileIdentity::OfPath(target_);
    ASSERT_TRUE(identity.has_value());
    // A copy made by hand, whole and with a sound record naming the file.
    const pid_t maker = testing::SpawnAs(c.copy_owner, testing::kTeam, [&] {
      RewriteRecord record;
      record.content_size = size_;
      record.target = *identity;
      record.target_name = "vault.dat";
      const std::string copy = folder_ + "/ZQTFplant1.tmp";
      UniqueFd fd(::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
      if (!fd.IsOpen() || ::fchmod(fd.Get(), c.copy_mode) != 0) return 1;
      try {
        WriteAll(fd.Get(), Content(2, size_) + record.Encode(), copy);
      } catch (const std::exception&) {
        return 2;
      }
      return 0;
    });
    ASSERT_EQ(ExitCode(maker), 0);
    EXPECT_EQ(NextOpen(), c.used ? RewriteRecovery::Completed : RewriteRecovery::None);
    EXPECT_EQ(WholeVersion(ReadFile(target_), size_), c.used ? 2 : 1);
  }
}

// A save that waits in the middle (its copy written, the file not yet touched) keeps its
// temporary file through another program's open and clearing, and then ends well.
TEST_F(InterruptedSaveTest, ALiveTemporaryFileIsNeverRemoved) {
  for (const Fallback setup : {Fallback::Replaced, Fallback::HardLink}) {
    SCOPED_TRACE(NameOf(setup));
    ASSERT_TRUE(Prepare(setup));
    testing::StopPoint paused;
    const pid_t saver = Spawn([&] {
      SafeSaveOptions options;
      options.fault_injector = [&](SafeSaveStep step) {
        return step == SafeSaveStep::Close && !paused.Stop() ? EIO : 0;
      };
      try {
        SaveFileSafely(target_, Content(2, size_), options);
      } catch (const std::exception&) {
        return 1;
      }
      return 0;
    });
    ASSERT_TRUE(paused.WaitStopped());
    ASSERT_EQ(Leftovers().size(), 1u);
    const std::string live = Leftovers()[0];

    EXPECT_EQ(FinishInterruptedRewrite(target_), RewriteRecovery::None);
    EXPECT_EQ(RemoveStaleTempFiles(folder_, "ZQTF", std::chrono::system_clock::now() + 24h), 0u);
    EXPECT_EQ(Leftovers(), std::vector<std::string>{live});
    EXPECT_EQ(WholeVersion(ReadFile(target_), size_), 1);

    ASSERT_TRUE(paused.Resume());
    EXPECT_EQ(ExitCode(saver), 0);
    EXPECT_EQ(WholeVersion(ReadFile(target_), size_), 2);
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
  }
}

// What the clearing takes: temporary files of the prefix that nobody marks in use, a minute
// after their last change either way, and recovery copies whose file is gone or another now;
// never a file of another name, a link, a young file or a copy its file still needs.
TEST_F(InterruptedSaveTest, OnlyStaleTemporaryFilesAreCleared) {
  ASSERT_TRUE(Prepare(Fallback::HardLink));
  const auto now = std::chrono::system_clock::now();
  auto age = [](const std::string& path, std::chrono::seconds ago) {
    const auto when = std::chrono::system_clock::now() - ago;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch());
    const timespec times[2] = {{static_cast<time_t>(ns.count() / 1'000'000'000), 0},
                               {static_cast<time_t>(ns.count() / 1'000'000'000), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
  };
  // A save killed in its rewrite leaves a recovery copy; the file is then replaced (that copy is
  // old now) and the next save is killed in its rewrite too: its copy is the one the file needs.
  SaveKilledInItsRewrite(2);
  ASSERT_EQ(Leftovers().size(), 1u);
  const std::string old_copy = Leftovers()[0];
  WriteFile(folder_ + "/new.dat", Content(5, size_), 0660);
  ASSERT_EQ(::rename((folder_ + "/new.dat").c_str(), target_.c_str()), 0);
  ASSERT_EQ(::unlink(link_.c_str()), 0);
  ASSERT_EQ(::link(target_.c_str(), link_.c_str()), 0);
  SaveKilledInItsRewrite(6);
  ASSERT_EQ(Leftovers().size(), 2u);
  std::string needed_copy;
  for (const std::string& name : Leftovers()) {
    if (name != old_copy) needed_copy = name;
  }
  struct Made {
    std::string name;
    std::chrono::seconds ago;
    bool stale;
  };
  const Made made[] = {
      {"ZQTFaB3dE9.tmp", 30s, false},   {"ZQTFqq11ZZ.tmp", 61s, true},
      {"ZQTFfuture.tmp", -61s, true},   {"ZQTF-notes.tmp", 3600s, false},
      {"ZQTFabcdef.txt", 3600s, false}, {"OTHRabcdef.tmp", 3600s, false},
  };
  for (const Made& m : made) {
    WriteFile(folder_ + "/" + m.name, "partial", 0600);
    age(folder_ + "/" + m.name, m.ago);
  }
  ASSERT_EQ(::symlink(target_.c_str(), (folder_ + "/ZQTFlinked.tmp").c_str()), 0);
  age(folder_ + "/ZQTFlinked.tmp", 3600s);

  // The old copy and two of the made files.
  EXPECT_EQ(RemoveStaleTempFiles(folder_, "ZQTF", now), 3u);
  std::vector<std::string> left = Leftovers();
  std::sort(left.begin(), left.end());
  std::vector<std::string> expected = {"OTHRabcdef.tmp", "ZQTF-notes.tmp", "ZQTFaB3dE9.tmp",
                                       "ZQTFabcdef.txt", "ZQTFlinked.tmp", needed_copy};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(left, expected);
  // The next open finishes the save from the copy that was kept.
  EXPECT_EQ(FinishInterruptedRewrite(target_), RewriteRecovery::Completed);
  EXPECT_EQ(WholeVersion(ReadFile(link_), size_), 6);
}

}  // namespace
}  // namespace pelorin
