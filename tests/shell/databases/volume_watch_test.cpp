// Volumes mounted and unmounted where the database folders lie: which mount points concern a
// folder, the watch that tells a change of them once, and the main timer's refresh that shows
// the databases of a stick when it comes and drops them when it goes, after a command that
// holds off refreshes.
#include "shell/databases/volume_watch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "gui/controls/tree_view.h"
#include "gui/services/auto_refresh.h"
#include "shell/databases/databases_tree.h"
#include "shell/databases/discovery_test_support.h"
#include "shell/mainwindow/main_form_handlers.h"
#include "shell/mainwindow/main_form_test_support.h"
#include "support/folder_test.h"

namespace pelorin::shell {
namespace {

namespace fs = std::filesystem;

TEST(MountConcernsFolderTest, AMountAtInsideOrAboveAFolderConcernsIt) {
  struct Case {
    const char* mount_point;
    const char* folder;
    bool concerns;
  };
  const Case cases[] = {
      {"/media/jo/STICK", "/media/jo/STICK/Bases", true},  // the folder lies on the volume
      {"/media/jo/STICK", "/media/jo/STICK", true},
      {"/home/jo/Bases/share", "/home/jo/Bases", true},  // mounted inside the folder
      {"/media/jo/STICK2", "/media/jo/STICK/Bases", false},
      {"/media/jo/STI", "/media/jo/STICK/Bases", false},  // only whole names count
      {"/media/jo/STICK/Bases2", "/media/jo/STICK/Bases", false},
      {"/mnt/other", "/media/jo/STICK/Bases", false},
      {"/", "/media/jo/STICK/Bases", true},
      {"/mnt/other", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mount_point) + " ~ " + c.folder);
    EXPECT_EQ(MountConcernsFolder(c.mount_point, c.folder), c.concerns);
  }
}

// The mount table of a test: what is mounted, and whether it changed since the last ask.
struct FakeTable {
  std::vector<std::string> points{"/", "/home"};
  bool changed = false;
  void Mount(const std::string& point) {
    points.push_back(point);
    changed = true;
  }
  void Unmount(const std::string& point) {
    std::erase(points, point);
    changed = true;
  }
  VolumeWatch::Source Source() {
    return {[this] { return std::exchange(changed, false); }, [this] { return points; }};
  }
};

TEST(VolumeWatchTest, AChangeIsToldOnceAndOnlyForTheFoldersItConcerns) {
  FakeTable table;
  VolumeWatch watch(table.Source());
  const std::vector<std::string> folders{"/media/jo/STICK/Bases", "/home/jo/Bases"};
  EXPECT_FALSE(watch.TakeChangeOf(folders)) << "what was mounted when the watch began";
  table.Mount("/mnt/backup");
  EXPECT_FALSE(watch.TakeChangeOf(folders)) << "a volume elsewhere";
  table.Mount("/media/jo/STICK");
  EXPECT_TRUE(watch.TakeChangeOf(folders));
  EXPECT_FALSE(watch.TakeChangeOf(folders)) << "told once";
  table.changed = true;  // the table changed and came back as it was
  EXPECT_FALSE(watch.TakeChangeOf(folders));
  table.Unmount("/media/jo/STICK");
  EXPECT_TRUE(watch.TakeChangeOf(folders));
  table.Unmount("/mnt/backup");
  EXPECT_FALSE(watch.TakeChangeOf(folders));
  table.Mount("/home/jo/Bases/share");
  EXPECT_TRUE(watch.TakeChangeOf(folders));
}

// A database folder given as a symbolic link into the stick, or with "." and ".." in its path:
// the mount table names the stick's real mount point, which the watch finds where the folder
// leads, also once the stick is gone and the link leads nowhere.
class VolumeWatchLinkTest : public pelorin::testing::FolderTest {};

TEST_F(VolumeWatchLinkTest, AFolderCountsByTheRealPathItLeadsTo) {
  const std::string real_root = fs::canonical(root_).string();
  const std::string stick = real_root + "/media/STICK";
  fs::create_directories(stick);
  fs::create_directories(real_root + "/home");
  const std::string link = root_ + "/home/stick-bases";
  fs::create_symlink(stick + "/Bases", link);
  struct Case {
    std::string folder;
  };
  for (const Case& c : {Case{link}, Case{root_ + "/home/../media/./STICK/Bases"}}) {
    SCOPED_TRACE(c.folder);
    FakeTable table;
    VolumeWatch watch(table.Source());
    const std::vector<std::string> folders{real_root + "/data/pelorin/Bases", c.folder};
    EXPECT_FALSE(watch.TakeChangeOf(folders));
    fs::create_directories(stick + "/Bases");
    table.Mount(stick);
    EXPECT_TRUE(watch.TakeChangeOf(folders)) << "the stick came";
    fs::remove_all(stick + "/Bases");
    table.Unmount(stick);
    EXPECT_TRUE(watch.TakeChangeOf(folders)) << "the stick went";
    table.Mount(real_root + "/media/OTHER");
    EXPECT_FALSE(watch.TakeChangeOf(folders)) << "another volume";
  }
}

class VolumeRefreshTest : public testing::MainFormTest {
 protected:
  void InstallHandlers(MainFormHandlers& handlers) override {
    handlers.MainTimerTick = [this](TMainForm&) { ++earlier_ticks_; };
    InstallVolumeHandlers(handlers, table_.Source());
  }
  std::vector<std::string> Roots() {
    std::vector<std::string> roots;
    for (int i = 0; i < mf_->Ui().Tree->TopCount(); ++i)
      roots.push_back(mf_->Ui().Tree->Top(i)->Text());
    return roots;
  }
  void Tick() { Handlers().MainTimerTick(*mf_); }

  FakeTable table_;
  int earlier_ticks_ = 0;
};

TEST_F(VolumeRefreshTest, TheDatabasesOfAStickAppearWhenItIsMountedAndGoWhenItIsNot) {
  const std::string stick = root_ + "/media/STICK";
  const std::string on_stick = stick + "/Bases";
  DatabaseFolders() = {DatabaseFolder{folder_, false}, DatabaseFolder{on_stick + "/", false}};
  testing::WriteDatabase(Path("RJV1.dat"), "Home");
  (void)RefreshDatabases({});
  ASSERT_TRUE(FillDatabasesTree(*mf_->Ui().Tree, {}));
  EXPECT_EQ(Roots(), (std::vector<std::string>{"Home"}));

  // Mounted before the first tick: told at it all the same.
  fs::create_directories(on_stick);
  testing::WriteDatabase(on_stick + "/RJV1.dat", "Stick");
  table_.Mount(stick);
  Tick();
  EXPECT_EQ(Roots(), (std::vector<std::string>{"Home", "Stick"}));
  fs::remove_all(stick);
  table_.Unmount(stick);
  Tick();
  EXPECT_EQ(Roots(), (std::vector<std::string>{"Home"}));

  // The stick is mounted while a command holds off refreshes: shown once the command is over.
  fs::create_directories(on_stick);
  testing::WriteDatabase(on_stick + "/RJV1.dat", "Stick");
  table_.Mount(stick);
  {
    const AutoRefreshHold command;
    Tick();
    EXPECT_EQ(Roots(), (std::vector<std::string>{"Home"}));
  }
  Tick();
  EXPECT_EQ(Roots(), (std::vector<std::string>{"Home", "Stick"}));
  Tick();
  EXPECT_EQ(Roots(), (std::vector<std::string>{"Home", "Stick"}));

  // Another volume changes nothing; the stick taken out drops its database.
  table_.Mount(root_ + "/elsewhere");
  fs::remove_all(stick);
  Tick();
  EXPECT_EQ(Roots(), (std::vector<std::string>{"Home", "Stick"})) << "no refresh for it";
  table_.Unmount(stick);
  Tick();
  EXPECT_EQ(Roots(), (std::vector<std::string>{"Home"}));
  EXPECT_EQ(earlier_ticks_, 7) << "the tick's earlier work runs every time";
}

}  // namespace
}  // namespace pelorin::shell
