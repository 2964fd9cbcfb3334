// The database folders' watches: a change by another process is seen at the next look, by
// inotify and by the polling used where inotify is blind.
#include "shell/workspace/folder_watch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "shell/workspace/discovery_test_support.h"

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

}  // namespace
}  // namespace pelorin::shell
