// Finding the databases of the folders and keeping the list in step with the files.
#include "shell/databases/database_discovery.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "database/support/model_test_support.h"
#include "platform/text_time/clock.h"
#include "shell/databases/discovery_test_support.h"

namespace pelorin::shell {
namespace {

namespace fs = std::filesystem;
using testing::DiscoveryTest;
using testing::WriteDatabase;

using FolderStep = std::function<void(const std::string& folder)>;

struct RefreshCase {
  const char* name;
  FolderStep between;  // what another program does between the two refreshes
  bool changed_only;
  std::vector<std::string> names;  // listed after the second refresh, in list order
  std::vector<int> marks;
  bool changed;
};

// Alpha is saved twice, so that its save counter (2) differs from Beta's (1).
void TwoDatabases(const std::string& dir) {
  WriteDatabase(dir + "/RJV1.dat", "Alpha");
  WriteDatabase(dir + "/RJV1.dat", "Alpha");
  WriteDatabase(dir + "/RJV2.dat", "Beta");
}

const RefreshCase kRefreshCases[] = {
    {"nothing changed", [](const std::string&) {}, true, {"Alpha", "Beta"}, {2, 2}, false},
    {"nothing changed, full re-read",
     [](const std::string&) {},
     false,
     {"Alpha", "Beta"},
     {1, 1},
     true},
    {"file added",
     [](const std::string& d) { WriteDatabase(d + "/RJV3.dat", "Gamma"); },
     true,
     {"Alpha", "Beta", "Gamma"},
     {2, 2, 1},
     true},
    {"file removed",
     [](const std::string& d) { fs::remove(d + "/RJV2.dat"); },
     true,
     {"Alpha"},
     {2},
     true},
    {"file renamed",
     [](const std::string& d) { fs::rename(d + "/RJV1.dat", d + "/RJV7.dat"); },
     true,
     {"Beta", "Alpha"},
     {2, 1},
     true},
    {"saved by another program",
     [](const std::string& d) { WriteDatabase(d + "/RJV2.dat", "Beta renamed"); },
     true,
     {"Alpha", "Beta renamed"},
     {2, 1},
     true},
    // Same save counter: only a full re-read sees the new name.
    {"replaced, same counter, changed only",
     [](const std::string& d) {
       WriteDatabase(d + "/other.dat", "Delta");
       fs::rename(d + "/other.dat", d + "/RJV2.dat");
     },
     true,
     {"Alpha", "Beta"},
     {2, 2},
     false},
    {"replaced, same counter, full re-read",
     [](const std::string& d) {
       WriteDatabase(d + "/other.dat", "Delta");
       fs::rename(d + "/other.dat", d + "/RJV2.dat");
     },
     false,
     {"Alpha", "Delta"},
     {1, 1},
     true},
    {"names that do not match",
     [](const std::string& d) {
       for (const char* name : {"notes.txt", "RJV1.dat.bak", "XRJV5.dat", "RJV5.dat~"}) {
         WriteDatabase(d + "/" + name, name);
       }
     },
     true,
     {"Alpha", "Beta"},
     {2, 2},
     false},
    {"a name matching the template but for case",
     [](const std::string& d) { WriteDatabase(d + "/rjv5.DAT", "Epsilon"); },
     true,
     {"Alpha", "Beta", "Epsilon"},
     {2, 2, 1},
     true},
    // The known database's path compares without regard to case: a second file of that name
    // is the same database.
    {"a second file differing only in case",
     [](const std::string& d) { WriteDatabase(d + "/rjv1.DAT", "Alpha twin"); },
     true,
     {"Alpha", "Beta"},
     {2, 2},
     false},
    {"a sub-folder named like a database",
     [](const std::string& d) { fs::create_directory(d + "/RJV9.dat"); },
     true,
     {"Alpha", "Beta"},
     {2, 2},
     false},
    {"a link elsewhere and a dangling one",
     [](const std::string& d) {
       fs::create_directory(d + "/../elsewhere");
       WriteDatabase(d + "/../elsewhere/some.dat", "Linked");
       fs::create_symlink(d + "/../elsewhere/some.dat", d + "/RJV4.dat");
       fs::create_symlink(d + "/../elsewhere/gone.dat", d + "/RJV5.dat");
     },
     true,
     {"Alpha", "Beta", "Linked"},
     {2, 2, 1},
     true},
};

class RefreshTableTest : public DiscoveryTest, public ::testing::WithParamInterface<RefreshCase> {
 protected:
  void RunCase(const RefreshCase& c);
};

void RefreshTableTest::RunCase(const RefreshCase& c) {
  TwoDatabases(folder_);
  (void)RefreshDatabases({});
  ASSERT_EQ(ListedNames(), (std::vector<std::string>{"Alpha", "Beta"}));
  c.between(folder_);
  const bool changed =
      RefreshDatabases({.keep_list = true, .changed_only = c.changed_only, .keep_loaded = false});
  EXPECT_EQ(ListedNames(), c.names);
  EXPECT_EQ(ListedMarks(), c.marks);
  EXPECT_EQ(changed, c.changed);
  for (const auto& d : DatabaseList()) {
    EXPECT_FALSE(d->IsOpen()) << d->Name();
  }
}

TEST_P(RefreshTableTest, MarksAndChangedFollowTheFiles) { RunCase(GetParam()); }

// Files read long after their last change: an unchanged file status spares the read of the save
// counter, and every change of the table is still seen.
TEST_P(RefreshTableTest, SettledFilesGiveTheSameMarks) {
  ManualClock clock(0, std::chrono::system_clock::now() + std::chrono::hours(1));
  const ScopedClockOverride settled(clock);
  RunCase(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Files, RefreshTableTest, ::testing::ValuesIn(kRefreshCases),
                         [](const auto& param_info) {
                           std::string n;
                           for (const char ch : std::string(param_info.param.name)) {
                             n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           }
                           return n;
                         });

// A refresh that re-reads only changed files trusts an unchanged file status (device, inode,
// size, modification and change times) and reads nothing of the file. Another save that keeps
// the size and puts the modification time back must still be seen: replaced by a rename (another
// inode) or written over in place (the same inode, a new change time).
struct SameSizeAndTimeCase {
  const char* name;
  bool in_place;
};

class RefreshSameSizeAndTimeTest : public DiscoveryTest,
                                   public ::testing::WithParamInterface<SameSizeAndTimeCase> {};

TEST_P(RefreshSameSizeAndTimeTest, ASaveWithTheSameSizeAndTimeIsReadAgain) {
  ManualClock clock(0, std::chrono::system_clock::now() + std::chrono::hours(1));
  const ScopedClockOverride settled(clock);
  TwoDatabases(folder_);
  (void)RefreshDatabases({});
  ASSERT_EQ(ListedNames(), (std::vector<std::string>{"Alpha", "Beta"}));
  struct stat before {};
  ASSERT_EQ(::stat(Path("RJV2.dat").c_str(), &before), 0);
  // The next save of Beta (counter 2) under a name of the same length.
  fs::copy_file(Path("RJV2.dat"), Path("next.dat"));
  WriteDatabase(Path("next.dat"), "Beth");
  ASSERT_EQ(fs::file_size(Path("next.dat")), static_cast<uintmax_t>(before.st_size));
  if (GetParam().in_place) {
    std::ifstream in(Path("next.dat"), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream out(Path("RJV2.dat"), std::ios::binary | std::ios::in | std::ios::out);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    fs::remove(Path("next.dat"));
  } else {
    fs::rename(Path("next.dat"), Path("RJV2.dat"));
  }
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, Path("RJV2.dat").c_str(), times, 0), 0);
  struct stat after {};
  ASSERT_EQ(::stat(Path("RJV2.dat").c_str(), &after), 0);
  ASSERT_EQ(after.st_size, before.st_size);
  ASSERT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  ASSERT_EQ(after.st_ino == before.st_ino, GetParam().in_place);

  EXPECT_TRUE(RefreshDatabases({.keep_list = true, .changed_only = true, .keep_loaded = false}));
  EXPECT_EQ(ListedNames(), (std::vector<std::string>{"Alpha", "Beth"}));
  EXPECT_EQ(ListedMarks(), (std::vector<int>{2, 1}));
  // Read again, its new status is trusted in turn.
  EXPECT_FALSE(RefreshDatabases({.keep_list = true, .changed_only = true, .keep_loaded = false}));
  EXPECT_EQ(ListedMarks(), (std::vector<int>{2, 2}));
}

INSTANTIATE_TEST_SUITE_P(Saves, RefreshSameSizeAndTimeTest,
                         ::testing::Values(SameSizeAndTimeCase{"ReplacedByRename", false},
                                           SameSizeAndTimeCase{"WrittenInPlace", true}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// A list made afresh over an older one: the new objects are made where the dropped ones were,
// and each equals a database read on its own from its file, whether the folder now holds fewer
// files than before or more.
TEST_F(DiscoveryTest, AListMadeAfreshHoldsWhatTheFilesHoldNow) {
  WriteDatabase(Path("RJV1.dat"), "Alpha");
  WriteDatabase(Path("RJV2.dat"), "Beta");
  WriteDatabase(Path("RJV3.dat"), "Gamma");
  (void)RefreshDatabases({});
  ASSERT_EQ(ListedNames(), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));

  const auto expect_as_read_alone = [] {
    for (const auto& d : DatabaseList()) {
      TPwdBase alone;
      alone.SetFileName(d->FileName());
      alone.Open({});
      EXPECT_EQ(d->Name(), alone.Name());
      EXPECT_EQ(d->Description(), alone.Description()) << d->Name();
      EXPECT_EQ(d->Guid(), alone.Guid()) << d->Name();
      EXPECT_EQ(d->SaveCounter(), alone.SaveCounter()) << d->Name();
      EXPECT_EQ(d->GetFields()->Count(), alone.GetFields()->Count()) << d->Name();
      EXPECT_FALSE(d->IsOpen()) << d->Name();
      EXPECT_EQ(GetScanMark(*d), ScanMark::kNewOrReread) << d->Name();
    }
  };
  fs::remove(Path("RJV2.dat"));
  WriteDatabase(Path("RJV1.dat"), "Alpha saved again");
  WriteDatabase(Path("RJV4.dat"), "Delta");
  WriteDatabase(Path("RJV5.dat"), "Epsilon");
  (void)RefreshDatabases({});
  EXPECT_EQ(ListedNames(),
            (std::vector<std::string>{"Alpha saved again", "Gamma", "Delta", "Epsilon"}));
  expect_as_read_alone();

  fs::remove(Path("RJV1.dat"));
  fs::remove(Path("RJV3.dat"));
  fs::remove(Path("RJV5.dat"));
  (void)RefreshDatabases({});
  EXPECT_EQ(ListedNames(), std::vector<std::string>{"Delta"});
  expect_as_read_alone();
}

// A folder of many databases, whose statuses are taken on several threads: a change to the
// first file and to the last is seen, and nothing else is read again.
TEST_F(DiscoveryTest, AFolderOfManyDatabasesSeesEachChangedFile) {
  ManualClock clock(0, std::chrono::system_clock::now() + std::chrono::hours(1));
  const ScopedClockOverride settled(clock);
  constexpr int kFiles = 600;
  WriteDatabase(Path("RJV000.dat"), "Database");
  for (int i = 1; i < kFiles; ++i) {
    const std::string number = std::to_string(i);
    fs::copy_file(Path("RJV000.dat"),
                  Path("RJV" + std::string(3 - number.size(), '0') + number + ".dat"));
  }
  (void)RefreshDatabases({});
  ASSERT_EQ(DatabaseList().size(), static_cast<size_t>(kFiles));
  EXPECT_FALSE(RefreshDatabases({.keep_list = true, .changed_only = true, .keep_loaded = false}));
  EXPECT_EQ(ListedMarks(), std::vector<int>(kFiles, 2));

  WriteDatabase(Path("RJV000.dat"), "First");
  WriteDatabase(Path("RJV599.dat"), "Last");
  EXPECT_TRUE(RefreshDatabases({.keep_list = true, .changed_only = true, .keep_loaded = false}));
  std::vector<int> marks(kFiles, 2);
  marks.front() = marks.back() = 1;
  EXPECT_EQ(ListedMarks(), marks);
  EXPECT_EQ(DatabaseList().front()->Name(), "First");
  EXPECT_EQ(DatabaseList().back()->Name(), "Last");
}

// The list reads a closed database only as far as it shows it (not its tree), when it is found
// and when it is read again; a later read for the tree (the report of expired records, the fill
// wizard) still gets the tree.
TEST_F(DiscoveryTest, TheListReadsNoTreeAndLeavesTheTreeToLaterReads) {
  const auto write_with_folders = [this](const std::string& name, int folders) {
    WriteDatabase(Path("RJV1.dat"), name);
    TPwdBase base;
    base.SetFileName(Path("RJV1.dat"));
    base.Open(testing::kTestPassword);
    for (int i = 0; i < folders; ++i) model_testing::AddFolder(base, name + std::to_string(i));
    base.Save();
    base.Close();
  };
  write_with_folders("Alpha", 3);
  const auto tree_read_later = [] {
    TPwdBase& listed = *DatabaseList().front();
    EXPECT_TRUE(listed.GetItems()->Empty());
    listed.LoadFromFile();
    const int32_t folders = listed.GetItems()->Count();
    listed.Close();
    return folders;
  };
  (void)RefreshDatabases({});
  ASSERT_EQ(ListedNames(), std::vector<std::string>{"Alpha"});
  EXPECT_EQ(tree_read_later(), 3);
  write_with_folders("Alpha again", 5);
  EXPECT_TRUE(RefreshDatabases({.keep_list = true, .changed_only = false, .keep_loaded = false}));
  ASSERT_EQ(ListedNames(), std::vector<std::string>{"Alpha again"});
  EXPECT_EQ(tree_read_later(), 8);
  // Kept on purpose, the plain tree stays.
  FreeDatabaseList();
  (void)RefreshDatabases({.keep_list = false, .changed_only = false, .keep_loaded = true});
  EXPECT_EQ(DatabaseList().front()->GetItems()->Count(), 8);
}

TEST_F(DiscoveryTest, TwoFoldersWithFilesOfOneNameStayTwoDatabases) {
  const std::string second = root_ + "/more";
  fs::create_directory(second);
  WriteDatabase(Path("RJV1.dat"), "Here");
  WriteDatabase(second + "/RJV1.dat", "There");
  DatabaseFolders().push_back(DatabaseFolder{second, false});
  (void)RefreshDatabases({});
  EXPECT_EQ(ListedNames(), (std::vector<std::string>{"Here", "There"}));
  EXPECT_FALSE(RefreshDatabases({.keep_list = true, .changed_only = true, .keep_loaded = false}));
  EXPECT_EQ(ListedMarks(), (std::vector<int>{2, 2}));
}

TEST_F(DiscoveryTest, AnOpenDatabaseWhoseFileVanishedStaysListed) {
  WriteDatabase(Path("RJV1.dat"), "Alpha");
  WriteDatabase(Path("RJV2.dat"), "Beta");
  (void)RefreshDatabases({});
  TPwdBase& beta = *DatabaseList()[1];
  beta.Open(testing::kTestPassword);
  fs::remove(Path("RJV2.dat"));
  fs::remove(Path("RJV1.dat"));
  EXPECT_TRUE(RefreshDatabases({.keep_list = true, .changed_only = true, .keep_loaded = false}));
  ASSERT_EQ(ListedNames(), std::vector<std::string>{"Beta"});
  EXPECT_EQ(DatabaseList()[0].get(), &beta);
  EXPECT_TRUE(beta.IsOpen());
  EXPECT_EQ(ListedMarks(), std::vector<int>{0});
}

// A shared database whose file is missing for a moment: while another holds its lock, it may
// be in the middle of a save and counts as changed; when the lock is free, it is not seen.
TEST_F(DiscoveryTest, ASharedDatabaseNotSeenIsProbedByItsLock) {
  ManualClock clock(0, std::chrono::system_clock::now());
  ScopedClockOverride use_clock(clock);
  WriteDatabase(Path("RJV1.dat"), "Shared", true);
  (void)RefreshDatabases({});
  ASSERT_EQ(ListedNames(), std::vector<std::string>{"Shared"});
  // Whether a database is shared is known once it is open.
  DatabaseList()[0]->Open(testing::kTestPassword);
  ASSERT_TRUE(DatabaseList()[0]->ConcurrentWrite());
  fs::rename(Path("RJV1.dat"), Path("saving.tmp"));
  {
    // Another process holds the lock until told to let go.
    int to_child[2];
    int from_child[2];
    ASSERT_EQ(::pipe(to_child), 0);
    ASSERT_EQ(::pipe(from_child), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      TPwdBase other;
      other.SetFileName(Path("RJV1.dat"));
      const char ok = other.LockDatabase(1) ? 'y' : 'n';
      (void)!::write(from_child[1], &ok, 1);
      char go;
      (void)!::read(to_child[0], &go, 1);
      (void)other.UnlockDatabase(true);
      ::_exit(0);
    }
    char ok = 0;
    ASSERT_EQ(::read(from_child[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');
    EXPECT_TRUE(RefreshDatabases({.keep_list = true, .changed_only = true, .keep_loaded = false}));
    EXPECT_EQ(ListedMarks(), std::vector<int>{1});
    EXPECT_EQ(DatabaseList().size(), 1u);
    (void)!::write(to_child[1], "g", 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    for (const int fd : {to_child[0], to_child[1], from_child[0], from_child[1]}) {
      ::close(fd);
    }
  }
  // Free now and still missing: not seen, but kept while open.
  EXPECT_FALSE(RefreshDatabases({.keep_list = true, .changed_only = true, .keep_loaded = false}));
  EXPECT_EQ(ListedMarks(), std::vector<int>{0});
}

TEST_F(DiscoveryTest, LockFilesAreNotListedUnderAnAsteriskExtension) {
  WriteDatabase(Path("RJV1.dat"), "Alpha");
  WriteDatabase(Path("RJV1.dat.lock"), "Lock");
  ScanDatabaseFolder(folder_, "RJV*.*", false);
  EXPECT_EQ(ListedNames(), std::vector<std::string>{"Alpha"});
}

// An unreadable file is still listed (its name tells why); as root, a file of another user is
// read like the user's own.
TEST_F(DiscoveryTest, UnreadableFilesAndFilesOfOtherUsers) {
  WriteDatabase(Path("RJV1.dat"), "Alpha");
  WriteDatabase(Path("RJV2.dat"), "Foreign");
  ASSERT_EQ(::chmod(Path("RJV1.dat").c_str(), 0), 0);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(Path("RJV2.dat").c_str(), 65534, 65534), 0);
  }
  (void)RefreshDatabases({});
  ASSERT_EQ(DatabaseList().size(), 2u);
  if (root) {
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{"Alpha", "Foreign"}));
  } else {
    EXPECT_NE(DatabaseList()[0]->Name(), "Alpha");
    EXPECT_FALSE(DatabaseList()[0]->Name().empty());
    EXPECT_EQ(DatabaseList()[1]->Name(), "Foreign");
  }
}

// A file of a version this program does not read is listed too, its name telling why; it stays
// closed and empty.
TEST_F(DiscoveryTest, AFileOfANewerVersionIsListedWithTheReason) {
  WriteDatabase(Path("RJV1.dat"), "Alpha");
  WriteDatabase(Path("RJV2.dat"), "Newer");
  {
    // The major version, two bytes after the six-byte signature: 2.31.
    std::fstream f(Path("RJV2.dat"), std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(6);
    const char major[2] = {static_cast<char>(231), 0};
    f.write(major, 2);
  }
  (void)RefreshDatabases({});
  ASSERT_EQ(DatabaseList().size(), 2u);
  EXPECT_EQ(ListedNames(),
            (std::vector<std::string>{"Alpha", "RJV2.dat (Unsupported database version: 2.31)"}));
  EXPECT_FALSE(DatabaseList()[1]->IsOpen());
  EXPECT_TRUE(DatabaseList()[1]->LoadFailed());
}

TEST(DbFileNameTemplateTest, WildcardsWithoutRegardToCase) {
  EXPECT_TRUE(MatchesFileNameTemplate("RJV1.dat", "RJV*.dat"));
  EXPECT_TRUE(MatchesFileNameTemplate("rjv12.DAT", "RJV*.dat"));
  EXPECT_TRUE(MatchesFileNameTemplate("RJV.dat", "RJV*.dat"));
  EXPECT_FALSE(MatchesFileNameTemplate("RJV1.dat.bak", "RJV*.dat"));
  EXPECT_FALSE(MatchesFileNameTemplate("RJ.dat", "RJV*.dat"));
  // "Data" becomes "Data*": Data1, Data2 and Data itself.
  EXPECT_TRUE(MatchesFileNameTemplate("Data", "Data*"));
  EXPECT_TRUE(MatchesFileNameTemplate("Data2", "Data*"));
  EXPECT_TRUE(MatchesFileNameTemplate("RJV1.dat.lock", "RJV*.*"));
  EXPECT_FALSE(MatchesFileNameTemplate("RJV1", "RJV*.*"));
}

}  // namespace
}  // namespace pelorin::shell
