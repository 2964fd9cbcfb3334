// The main window follows the database folders once they have been quiet: a burst of changes by
// another program (two changes 600 ms apart) gives one rebuild, a little more than 1000 ms after
// the last change, and the rebuild runs under the automatic-refresh lock.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "gui/application/timer.h"
#include "gui/controls/tree_view.h"
#include "gui/services/auto_refresh.h"
#include "platform/text_time/clock.h"
#include "shell/databases/databases_view_start.h"
#include "shell/program/shell_state.h"
#include "shell/saving/main_window_saving_test.h"

namespace pelorin::shell {
namespace {

using testing::WriteDatabaseWithFolder;

class FolderChangeRefreshTest : public testing::MainWindowSavingTest {
 protected:
  void SetUp() override {
    MainWindowSavingTest::SetUp();
    // The test looks at the folders itself, at the times it sets.
    mf_->Ui().MainTimer->SetEnabled(false);
    WriteDatabaseWithFolder(Path("RJV1.dat"), "Alpha");
    ShowDatabases();
    ASSERT_EQ(Tree().TopCount(), 1);
    // The lock while the rebuild shows the tree again.
    selection_ = Tree().OnSelectionChange;
    Tree().OnSelectionChange = [this](gui::TreeView& tree) {
      locks_during_rebuild_.push_back(AutoRefreshLock());
      if (selection_) selection_(tree);
    };
  }
  void TearDown() override {
    Tree().OnSelectionChange = selection_;
    MainWindowSavingTest::TearDown();
  }
  // The main timer's look at the folders, `ms` after the last one.
  int LookAfter(uint32_t ms) {
    clock_.Advance(ms);
    CheckDatabaseFolders(*mf_);
    return Tree().TopCount();
  }

  ManualClock clock_{1'000'000, std::chrono::system_clock::now()};
  ScopedClockOverride clock_override_{clock_};
  std::function<void(gui::TreeView&)> selection_;
  std::vector<int32_t> locks_during_rebuild_;
};

TEST_F(FolderChangeRefreshTest, ABurstOfChangesGivesOneRebuildOnceTheFoldersAreQuiet) {
  WriteDatabaseWithFolder(Path("RJV2.dat"), "Beta");
  EXPECT_EQ(LookAfter(0), 1) << "the change is noted, nothing rebuilt";
  WriteDatabaseWithFolder(Path("RJV3.dat"), "Gamma");
  EXPECT_EQ(LookAfter(600), 1) << "a second change 600 ms later starts the wait again";
  EXPECT_EQ(LookAfter(400), 1);
  EXPECT_EQ(LookAfter(600), 1) << "1000 ms after the last change";
  EXPECT_TRUE(locks_during_rebuild_.empty());
  EXPECT_EQ(LookAfter(1), 3) << "more than 1000 ms after it: one rebuild shows both";
  ASSERT_FALSE(locks_during_rebuild_.empty());
  for (const int32_t lock : locks_during_rebuild_) {
    EXPECT_GT(lock, 0) << "under the automatic-refresh lock";
  }
  EXPECT_EQ(AutoRefreshLock(), 0);
  EXPECT_EQ(ShellRunState().LastChangeTick, 0u);
  const size_t shown = locks_during_rebuild_.size();
  EXPECT_EQ(LookAfter(5000), 3);
  EXPECT_EQ(locks_during_rebuild_.size(), shown) << "nothing more to follow";
}

TEST_F(FolderChangeRefreshTest, FoldersThatNeverStayQuietAreFollowedOnceInAWhile) {
  // A new database, then another program writes a file of its own there every 600 ms, without
  // end: how long until the tree shows the database (-1: not in 20 s).
  auto shown_after = [this](const std::string& file, const std::string& name) {
    const int before = Tree().TopCount();
    WriteDatabaseWithFolder(Path(file), name);
    EXPECT_EQ(LookAfter(0), before) << "the change is noted";
    for (int waited = 600; waited <= 20000; waited += 600) {
      WriteFile(Path("notes.txt"), std::to_string(waited));
      if (LookAfter(600) > before) return waited;
    }
    return -1;
  };
  for (const auto& [file, name] : {std::pair{"RJV2.dat", "Beta"}, std::pair{"RJV3.dat", "Gamma"}}) {
    SCOPED_TRACE(name);
    const int waited = shown_after(file, name);
    EXPECT_GE(waited, static_cast<int>(kFolderLongestWaitMs)) << "not before the longest wait";
    EXPECT_LT(waited, static_cast<int>(kFolderLongestWaitMs) + 600) << "nor long after it";
  }
}

TEST_F(FolderChangeRefreshTest, WhileTheRefreshIsHeldOffTheChangeWaits) {
  WriteDatabaseWithFolder(Path("RJV2.dat"), "Beta");
  LockAutoRefresh();
  EXPECT_EQ(LookAfter(0), 1);
  EXPECT_EQ(LookAfter(5000), 1);
  UnlockAutoRefresh();
  EXPECT_EQ(LookAfter(0), 2) << "quiet long enough, and no longer held off";
}

}  // namespace
}  // namespace pelorin::shell
