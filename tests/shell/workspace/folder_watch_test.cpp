// The database folders' watches: a change by another process is seen at the next look, by
// inotify and by the polling used where inotify is blind.
#include "shell/workspace/folder_watch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "shell/databases/discovery_test_support.h"

namespace pelorin::shell {
namespace {

namespace fs = std::filesystem;

struct WatchKind {
  const char* name;
  ChangeNotifications::Factory factory;
};

class FolderWatchTest : public testing::DiscoveryTest,
                        public ::testing::WithParamInterface<WatchKind> {};

TEST_P(FolderWatchTest, EveryKindOfChangeIsSeenOnceAtTheNextLook) {
  ChangeNotifications watches;
  watches.SetFactory(GetParam().factory);
  testing::WriteDatabase(Path("RJV1.dat"), "Alpha");
  watches.Watch({folder_, ""});
  ASSERT_EQ(watches.SlotCount(), 2u);
  EXPECT_TRUE(watches.SlotWatched(0));
  EXPECT_FALSE(watches.SlotWatched(1));
  EXPECT_FALSE(watches.CheckChanges());
  const std::function<void()> changes[] = {
      [this] { testing::WriteDatabase(Path("RJV2.dat"), "Beta"); },
      [this] { testing::WriteDatabase(Path("RJV1.dat"), "Alpha again"); },
      [this] { fs::rename(Path("RJV2.dat"), Path("RJV3.dat")); },
      [this] { ::chmod(Path("RJV3.dat").c_str(), 0644); },
      [this] { fs::remove(Path("RJV3.dat")); },
  };
  for (size_t i = 0; i < std::size(changes); ++i) {
    changes[i]();
    EXPECT_TRUE(watches.CheckChanges()) << "change " << i;
    EXPECT_FALSE(watches.CheckChanges()) << "change " << i << " seen twice";
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, FolderWatchTest,
                         ::testing::Values(WatchKind{"Inotify", NewInotifyChangeSource},
                                           WatchKind{"Polling", NewPollingChangeSource},
                                           WatchKind{"Default", NewFolderChangeSource}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// The refresh renews the watches, one slot per folder; a missing folder is not watched.
using FolderWatchRefreshTest = testing::DiscoveryTest;

TEST_F(FolderWatchRefreshTest, RefreshWatchesEveryFolder) {
  DatabaseFolders().push_back(DatabaseFolder{root_ + "/missing", false});
  (void)RefreshDatabases({});
  ASSERT_EQ(FolderWatches().SlotCount(), 2u);
  EXPECT_TRUE(FolderWatches().SlotWatched(0));
  EXPECT_FALSE(FolderWatches().SlotWatched(1));
}

// A watch is kept from one refresh to the next while it still serves its folder. Whatever
// became of the folder, after a refresh the changes before it are forgotten and a change of
// the folder now at the path is seen; one of a folder moved away is not.
struct KeptWatchCase {
  const char* name;
  // What becomes of the watched folder `dir` (under `root`) before the second refresh.
  std::function<void(const std::string& dir, const std::string& root)> between;
  // A folder that no longer is the database folder, whose changes must not count.
  const char* former;
};

const KeptWatchCase kKeptWatchCases[] = {
    {"FolderKept", [](const std::string&, const std::string&) {}, nullptr},
    {"FolderDeletedAndMadeAgain",
     [](const std::string& dir, const std::string&) {
       fs::remove_all(dir);
       fs::create_directory(dir);
     },
     nullptr},
    {"FolderMovedAwayAndAnotherMade",
     [](const std::string& dir, const std::string& root) {
       fs::rename(dir, root + "/moved");
       fs::create_directory(dir);
     },
     "moved"},
    // Moving a parent tells the watch nothing: only the folder's identity shows it.
    {"ParentMovedAndTheFolderMadeAgain",
     [](const std::string& dir, const std::string& root) {
       fs::rename(root + "/parent", root + "/parent moved");
       fs::create_directories(dir);
     },
     "parent moved/bases"},
};

class FolderWatchKeptTest : public testing::DiscoveryTest,
                            public ::testing::WithParamInterface<KeptWatchCase> {};

TEST_P(FolderWatchKeptTest, TheWatchFollowsThePathAcrossRefreshes) {
  const std::string dir = root_ + "/parent/bases";
  fs::create_directories(dir);
  DatabaseFolders() = {DatabaseFolder{dir, false}};
  (void)RefreshDatabases({});
  ASSERT_TRUE(FolderWatches().SlotWatched(0));
  testing::WriteDatabase(dir + "/RJV1.dat", "Alpha");
  GetParam().between(dir, root_);
  (void)RefreshDatabases({.keep_list = true, .changed_only = true, .keep_loaded = false});
  ASSERT_TRUE(FolderWatches().SlotWatched(0));
  EXPECT_FALSE(FolderWatches().CheckChanges()) << "a change before the refresh";
  if (GetParam().former != nullptr) {
    testing::WriteDatabase(root_ + "/" + GetParam().former + "/RJV2.dat", "Former");
    EXPECT_FALSE(FolderWatches().CheckChanges()) << "a change of the former folder";
  }
  testing::WriteDatabase(dir + "/RJV3.dat", "Gamma");
  EXPECT_TRUE(FolderWatches().CheckChanges());
  EXPECT_FALSE(FolderWatches().CheckChanges());
}

INSTANTIATE_TEST_SUITE_P(Folders, FolderWatchKeptTest, ::testing::ValuesIn(kKeptWatchCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// A slot keeps its watch only for the same folder: another folder in the slot is watched anew.
TEST_F(FolderWatchRefreshTest, AnotherFolderInTheSlotIsWatchedAnew) {
  const std::string other = root_ + "/other";
  fs::create_directory(other);
  (void)RefreshDatabases({});
  DatabaseFolders() = {DatabaseFolder{other, false}};
  (void)RefreshDatabases({.keep_list = true, .changed_only = true, .keep_loaded = false});
  testing::WriteDatabase(Path("RJV1.dat"), "Alpha");
  EXPECT_FALSE(FolderWatches().CheckChanges());
  testing::WriteDatabase(other + "/RJV1.dat", "Alpha");
  EXPECT_TRUE(FolderWatches().CheckChanges());
}

}  // namespace
}  // namespace pelorin::shell
