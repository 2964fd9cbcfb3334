// Real processes take turns on one shared database: each adds and edits its own records under
// the lock, reading the file again whenever another saved. Afterwards no change of any process
// is missing, and a reader that never locks never finds a half-written file. A process killed
// while it holds the lock leaves its lock file behind; the others take it over and go on.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <vector>

#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"
#include "database/support/database_file_test_support.h"
#include "platform/files/checked_io.h"
#include "support/child_process.h"

namespace pelorin::file_testing {
namespace {

// How long a worker waits for its turn; far more than all the others' rounds take together,
// also for eight workers of a hundred rounds under the slowest sanitizer (the lock is taken by
// tries 250 ms apart, so a worker may wait until nearly all the others are done).
constexpr int32_t kLockSeconds = 600;

std::string Title(int worker, int round) {
  return "p" + std::to_string(worker) + "-r" + std::to_string(round);
}

TPwdField* Field(TPwdPassword& record, int32_t id) { return record.GetFields()->FindById(id); }

std::string FieldText(TPwdPassword& record, int32_t id) {
  TPwdField* field = Field(record, id);
  if (field == nullptr) return "<no field>";
  TFieldBypass bypass(*field);
  return field->GetDisplayText();
}

// The worker's records by title ("p<worker>-r<round>"), counting duplicates.
std::multimap<std::string, TPwdPassword*> RecordsOf(TPwdBase& base, int worker) {
  std::multimap<std::string, TPwdPassword*> found;
  const std::string prefix = "p" + std::to_string(worker) + "-";
  for (TPwdItem* item : base.AllRecords().Items()) {
    auto* record = static_cast<TPwdPassword*>(item);
    const std::string title = FieldText(*record, 0);
    if (title.compare(0, prefix.size(), prefix) == 0) found.emplace(title, record);
  }
  return found;
}

// After `rounds` rounds a worker has one record per round, each edited in the round after it
// was added: every one "edited" but the last, which is "new". Empty when so, else what differs.
std::string CheckWorker(TPwdBase& base, int worker, int rounds) {
  const auto found = RecordsOf(base, worker);
  if (found.size() != static_cast<size_t>(rounds)) {
    return Title(worker, rounds) + ": " + std::to_string(found.size()) + " records, expected " +
           std::to_string(rounds);
  }
  for (int r = 0; r < rounds; ++r) {
    auto it = found.find(Title(worker, r));
    if (it == found.end()) return Title(worker, r) + " is missing";
    const std::string expected = r + 1 < rounds ? "edited" : "new";
    const std::string value = FieldText(*it->second, 1);
    if (value != expected) return Title(worker, r) + " holds '" + value + "'";
  }
  return {};
}

int Fail(int code, const std::string& what) {
  std::fprintf(stderr, "worker failure %d: %s\n", code, what.c_str());
  return code;
}

// One worker process: `rounds` rounds of lock, reload when changed, check, add and edit, save,
// unlock. At round `stopRound` it reports on `signalFd` once it holds the lock and waits there
// to be killed.
int Work(const std::string& path, int worker, int rounds, int stopRound = -1, int signalFd = -1) {
  try {
    TPwdBase base;
    base.SetFileName(path);
    // Opened under the lock like every read that a change builds on.
    if (!base.LockDatabase(kLockSeconds)) return Fail(9, "no lock to open");
    base.Open(kDbPassword);
    base.UnlockDatabase(false);
    if (!base.ConcurrentWrite() || base.FileHeld() || base.ReadOnly()) {
      return Fail(10, "not opened as shared and writable");
    }
    for (int r = 0; r < rounds; ++r) {
      if (!base.LockDatabase(kLockSeconds)) return Fail(11, "no lock in round " + Title(worker, r));
      static_cast<void>(base.ReloadIfChangedByOthers());  // whether it reloaded or not
      if (base.LoadFailed() || !base.IsOpen()) return Fail(12, "reload failed");
      if (std::string why = CheckWorker(base, worker, r); !why.empty()) return Fail(13, why);
      if (r == stopRound) {
        const char held = 'L';
        if (::write(signalFd, &held, 1) != 1) return Fail(14, "cannot signal");
        for (;;) ::pause();
      }
      if (r > 0) {
        TPwdPassword* last = RecordsOf(base, worker).find(Title(worker, r - 1))->second;
        last->Edit();
        Field(*last, 1)->SetAsText("edited");
        last->Post();
      }
      auto* record =
          static_cast<TPwdPassword*>(base.GetItems()->AddNew(kItemTypeRecord, false, nullptr));
      Field(*record, 0)->SetAsText(Title(worker, r));
      Field(*record, 1)->SetAsText("new");
      record->Post();
      base.Save();
      if (!base.UnlockDatabase(false)) return Fail(15, "lock not released");
      // Outside the lock the counter may be probed at any time.
      if (TPwdBase::ReadSaveCounter(path) == TPwdBase::kSaveCounterUnreadable) {
        return Fail(16, "save counter unreadable");
      }
    }
    base.Close();
  } catch (const std::exception& e) {
    return Fail(20, e.what());
  }
  return 0;
}

// A reader that never locks: parses the whole file again and again until `stopFd` closes.
// Every copy it sees must load completely, with a save counter that never goes back.
int Read(const std::string& path, int stopFd) {
  uint32_t last = 0;
  int reads = 0;
  for (;;) {
    pollfd stop{stopFd, POLLIN, 0};
    if (::poll(&stop, 1, 0) > 0) break;
    try {
      TStdMemoryStream stream;
      const std::string bytes = ReadFileBytes(path, 1u << 26);
      stream.WriteBuffer(bytes.data(), bytes.size());
      stream.SetPosition(0);
      TPwdBase copy;
      copy.SetFileName(path);
      copy.SetPassword(kDbPassword);
      copy.LoadDatabase(stream);
      if (copy.LoadFailed()) return Fail(30, "a copy did not load");
      if (copy.SaveCounter() < last) return Fail(31, "the save counter went back");
      last = copy.SaveCounter();
      ++reads;
    } catch (const std::exception& e) {
      return Fail(32, std::string("a copy could not be read: ") + e.what());
    }
  }
  return reads > 0 ? 0 : Fail(33, "nothing read");
}

// A reader like the folder scan of every other running copy of the program after a save:
// opens the database with its password, outside the lock, again and again until `stopFd`
// closes and at least `rounds` times. Every copy must open whole, with a save counter that never
// goes back.
int OpenRepeatedly(const std::string& path, int rounds, int stopFd) {
  uint32_t last = 0;
  TPwdBase copy;
  copy.SetFileName(path);
  for (int r = 0;; ++r) {
    pollfd stop{stopFd, POLLIN, 0};
    if (r >= rounds && ::poll(&stop, 1, 0) > 0) break;
    try {
      copy.Open(kDbPassword);
      if (copy.LoadFailed() || !copy.IsOpen()) return Fail(40, "a copy did not open");
      if (copy.SaveCounter() < last) return Fail(41, "the save counter went back");
      last = copy.SaveCounter();
      copy.Close();
    } catch (const std::exception& e) {
      return Fail(42, std::string("a copy could not be opened: ") + e.what());
    }
  }
  return 0;
}

using pelorin::testing::ExitCode;
using pelorin::testing::Spawn;

class LockFileProcessesTest : public DatabaseFileTest {
 protected:
  void SetUp() override {
    DatabaseFileTest::SetUp();
    db_ = Path("shared.pwd");
    CreateShared();
  }
  void CreateShared() {
    TPwdBase base;
    base.SetFileName(db_);
    base.SetPassword(kDbPassword);
    base.SetName("Shared by many");
    base.SetConcurrentWrite(true);
    base.Save();
  }
  // Every worker's rounds are in the file, and every save built on the one before it.
  void ExpectFinal(const std::vector<int>& roundsByWorker) {
    TPwdBase base;
    base.SetFileName(db_);
    base.Open(kDbPassword);
    uint32_t saves = 1;
    size_t records = 0;
    for (size_t w = 0; w < roundsByWorker.size(); ++w) {
      EXPECT_EQ(CheckWorker(base, static_cast<int>(w), roundsByWorker[w]), "");
      saves += static_cast<uint32_t>(roundsByWorker[w]);
      records += static_cast<size_t>(roundsByWorker[w]);
    }
    EXPECT_EQ(base.SaveCounter(), saves);
    EXPECT_EQ(static_cast<size_t>(base.AllRecords().Count()), records);
    EXPECT_EQ(base.Name(), "Shared by many");
  }

  std::string db_;
};

TEST_F(LockFileProcessesTest, WorkersTakingTurnsLoseNoChange) {
  struct Case {
    int workers;
    int rounds;
  };
  for (const Case c : {Case{2, 8}, Case{8, 3}}) {
    SCOPED_TRACE(std::to_string(c.workers) + " workers");
    db_ = Path("shared-by-" + std::to_string(c.workers) + ".pwd");
    CreateShared();
    int stop[2];
    ASSERT_EQ(::pipe(stop), 0);
    const pid_t reader = Spawn([&] {
      ::close(stop[1]);
      return Read(db_, stop[0]);
    });
    ::close(stop[0]);
    std::vector<pid_t> workers;
    for (int w = 0; w < c.workers; ++w) {
      workers.push_back(Spawn([&, w] {
        ::close(stop[1]);
        return Work(db_, w, c.rounds);
      }));
    }
    for (pid_t pid : workers) EXPECT_EQ(ExitCode(pid), 0);
    ::close(stop[1]);
    EXPECT_EQ(ExitCode(reader), 0);
    ExpectFinal(std::vector<int>(static_cast<size_t>(c.workers), c.rounds));
    EXPECT_EQ(::access((db_ + ".lock").c_str(), F_OK), -1);
  }
}

// Eight writers take turns while two readers open the file as the folder scan of other running
// copies does: no save is refused and no change is lost, whether the saves replace the file (the
// readers keep what they opened) or rewrite it in place because it has a second hard link (the
// readers and the rewrites take turns).
class ReadersAndWritersTest : public LockFileProcessesTest,
                              public ::testing::WithParamInterface<bool> {};

TEST_P(ReadersAndWritersTest, ReadersOpeningTheFileNeverMakeASaveFail) {
  constexpr int kWriters = 8;
  constexpr int kRounds = 100;
  const bool hardLink = GetParam();
  const std::string link = Path("shared-link.pwd");
  if (hardLink) {
    ASSERT_EQ(::link(db_.c_str(), link.c_str()), 0);
  }
  int stop[2];
  ASSERT_EQ(::pipe(stop), 0);
  std::vector<pid_t> readers;
  for (int r = 0; r < 2; ++r) {
    readers.push_back(Spawn([&] {
      ::close(stop[1]);
      return OpenRepeatedly(db_, kRounds, stop[0]);
    }));
  }
  ::close(stop[0]);
  std::vector<pid_t> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.push_back(Spawn([&, w] {
      ::close(stop[1]);
      return Work(db_, w, kRounds);
    }));
  }
  for (pid_t pid : writers) EXPECT_EQ(ExitCode(pid), 0);
  ::close(stop[1]);
  for (pid_t pid : readers) EXPECT_EQ(ExitCode(pid), 0);
  ExpectFinal(std::vector<int>(kWriters, kRounds));
  if (hardLink) {
    struct stat st;
    ASSERT_EQ(::stat(db_.c_str(), &st), 0);
    EXPECT_EQ(st.st_nlink, 2u) << "every save rewrote the one file";
    EXPECT_EQ(ReadFile(link), ReadFile(db_));
  }
  const std::vector<std::string> names =
      hardLink ? std::vector<std::string>{"shared-link.pwd", "shared.pwd"}
               : std::vector<std::string>{"shared.pwd"};
  EXPECT_EQ(Listing(), names) << "no temporary file or lock file is left";
}

INSTANTIATE_TEST_SUITE_P(Saves, ReadersAndWritersTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return param.param ? "RewrittenInPlace" : "Replaced";
                         });

// The victim dies holding the lock in its third round: its first two rounds are saved, its
// lock file stays behind, and the workers that waited for it take the lock over.
TEST_F(LockFileProcessesTest, KilledHolderLeavesALockTheOthersTakeOver) {
  constexpr int kRounds = 3;
  constexpr int kVictimRounds = 2;
  int held[2];
  ASSERT_EQ(::pipe(held), 0);
  const pid_t victim = Spawn([&] {
    ::close(held[0]);
    return Work(db_, 0, kRounds, kVictimRounds, held[1]);
  });
  ::close(held[1]);
  char got = 0;
  ASSERT_EQ(::read(held[0], &got, 1), 1);
  ASSERT_EQ(got, 'L');
  ::close(held[0]);
  const std::string lock = db_ + ".lock";
  // Its lock file looks stale to everyone who comes now; that must not let them in while the
  // victim lives.
  struct stat st;
  ASSERT_EQ(::stat(lock.c_str(), &st), 0);
  const timespec twoMinutesAgo[2] = {{st.st_mtim.tv_sec - 120, 0}, {st.st_mtim.tv_sec - 120, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, lock.c_str(), twoMinutesAgo, 0), 0);

  std::vector<pid_t> others;
  for (int w = 1; w <= 3; ++w) {
    others.push_back(Spawn([&, w] { return Work(db_, w, kRounds); }));
  }
  {
    // While the victim lives, nobody else gets the lock.
    TPwdBase probe;
    probe.SetFileName(db_);
    EXPECT_FALSE(probe.LockDatabase(1));
    struct stat now;
    ASSERT_EQ(::stat(lock.c_str(), &now), 0);
    EXPECT_EQ(now.st_ino, st.st_ino);
  }
  ASSERT_EQ(::kill(victim, SIGKILL), 0);
  EXPECT_EQ(ExitCode(victim), 1000 + SIGKILL);

  for (pid_t pid : others) EXPECT_EQ(ExitCode(pid), 0);
  ExpectFinal({kVictimRounds, kRounds, kRounds, kRounds});
  EXPECT_EQ(::access(lock.c_str(), F_OK), -1);
}

}  // namespace
}  // namespace pelorin::file_testing
