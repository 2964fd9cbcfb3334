// A volume that comes and goes where a database folder lies: while the program runs, a volume
// holding a database is mounted on the folder's path and the database appears in the tree
// without a refresh by hand; unmounted, it goes again. The mount is a bind mount of a prepared
// folder, made by this test (it needs the right to mount; without it the scenario is skipped).
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "database/file/pwd_base.h"
#include "e2e/e2e_session.h"
#include "e2e/e2e_vault.h"
#include "platform/settings/settings_store.h"

namespace pelorin::e2e {
namespace {

namespace fs = std::filesystem;
const std::string kPassword = "e2e password";

class RemovableVolumeTest : public E2eTest {
 protected:
  std::string HomeFolder() const { return root_ + "/data/pelorin/Bases"; }
  std::string StickPoint() const { return root_ + "/media/STICK"; }
  std::string StickFolder() const { return StickPoint() + "/Bases"; }
  void WriteDatabase(const std::string& file, const std::string& name) {
    TPwdBase base;
    BeginDatabase(base, file, kPassword, name);
    base.Save();
    base.Close();
  }
  void WriteFolders(const std::string& stick_folder = {}) {
    ::setenv("PELORIN_CONFIG_DIR", environment_["PELORIN_CONFIG_DIR"].c_str(), 1);
    ::setenv("PELORIN_SYSTEM_DIR", environment_["PELORIN_SYSTEM_DIR"].c_str(), 1);
    RegistrySettingsStore store;
    ASSERT_TRUE(store.Open(true));
    store.WriteInteger("DBFolders", "Count", 2);
    store.WriteString("DBFolders", "Folder1", HomeFolder());
    store.WriteString("DBFolders", "Folder2", stick_folder.empty() ? StickFolder() : stick_folder);
    store.Close();
  }
  void TearDown() override {
    if (mounted_) ::umount2(StickPoint().c_str(), MNT_DETACH);
    E2eTest::TearDown();
  }
  bool mounted_ = false;
};

TEST_F(RemovableVolumeTest, ADatabaseOnAVolumeAppearsWhenItIsMountedAndGoesWhenItIsNot) {
  WriteDatabase(HomeFolder() + "/RJV1.dat", "Home");
  // The volume's content, ready before it is mounted, as on a stick.
  const std::string volume = root_ + "/volume";
  WriteDatabase(volume + "/Bases/RJV1.dat", "Stick");
  fs::create_directories(StickPoint());
  ASSERT_NO_FATAL_FAILURE(WriteFolders());

  ProgramRun* run = nullptr;
  ASSERT_FALSE(StartMainWindow(run).empty());
  WaitForState(
      *run, [](const std::string& report) { return HasLine(report, {"node \"Home\""}); },
      "the tree does not show the database of the home folder");
  EXPECT_FALSE(HasLine(StateReport(*run), {"node \"Stick\""}));
  Screenshot("1-before-the-stick");

  if (::mount(volume.c_str(), StickPoint().c_str(), nullptr, MS_BIND, nullptr) != 0) {
    EndsCleanly(*run);
    GTEST_SKIP() << "no right to mount here";
  }
  mounted_ = true;
  WaitForState(
      *run,
      [](const std::string& report) {
        return HasLine(report, {"node \"Home\""}) && HasLine(report, {"node \"Stick\""});
      },
      "the database on the mounted volume does not appear");
  Screenshot("2-stick-mounted");

  ASSERT_EQ(::umount(StickPoint().c_str()), 0);
  mounted_ = false;
  WaitForState(
      *run,
      [](const std::string& report) {
        return HasLine(report, {"node \"Home\""}) && !HasLine(report, {"node \"Stick\""});
      },
      "the database of the unmounted volume stays");
  Screenshot("3-stick-unmounted");
  EndsCleanly(*run);
}

// The stick's folder named through a symbolic link in the user's home (the mount table names
// the real mount point): its database appears and goes all the same.
TEST_F(RemovableVolumeTest, AFolderThatLinksIntoTheVolumeFollowsItToo) {
  WriteDatabase(HomeFolder() + "/RJV1.dat", "Home");
  const std::string volume = root_ + "/volume";
  WriteDatabase(volume + "/Bases/RJV1.dat", "Stick");
  fs::create_directories(StickPoint());
  const std::string link = root_ + "/home/stick-bases";
  fs::create_symlink(StickFolder(), link);
  ASSERT_NO_FATAL_FAILURE(WriteFolders(link));

  ProgramRun* run = nullptr;
  ASSERT_FALSE(StartMainWindow(run).empty());
  WaitForState(
      *run, [](const std::string& report) { return HasLine(report, {"node \"Home\""}); },
      "the tree does not show the database of the home folder");
  if (::mount(volume.c_str(), StickPoint().c_str(), nullptr, MS_BIND, nullptr) != 0) {
    EndsCleanly(*run);
    GTEST_SKIP() << "no right to mount here";
  }
  mounted_ = true;
  WaitForState(
      *run, [](const std::string& report) { return HasLine(report, {"node \"Stick\""}); },
      "the database behind the link does not appear when the volume is mounted");
  Screenshot("1-linked-stick-mounted");
  ASSERT_EQ(::umount(StickPoint().c_str()), 0);
  mounted_ = false;
  WaitForState(
      *run,
      [](const std::string& report) {
        return HasLine(report, {"node \"Home\""}) && !HasLine(report, {"node \"Stick\""});
      },
      "the database behind the link stays when the volume is unmounted");
  Screenshot("2-linked-stick-unmounted");
  EndsCleanly(*run);
}

}  // namespace
}  // namespace pelorin::e2e
