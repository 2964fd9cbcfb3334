/*
 * Checks how folder paths are shortened to and restored from the %APP% macro, how the list of
 * database folders is built and saved, and how new file names and folders come about. Most tests
 * work on real files: the fixture writes settings and policy files, then LoadDatabaseFolders turns
 * them into the list that DatabaseFolders() returns by reference. That list is shared state, so
 * the saving and naming tests assign it directly instead of loading it. Each load replaces the
 * former content, so a test can change a file and load again.
 */
#include "platform/settings/database_locations.h"

#include <sys/stat.h>

#include "crypto/exception.h"
#include "platform/program/app_paths.h"
#include "platform/settings/policies.h"
#include "platform/settings/registry.h"
#include "platform/support/platform_test_env.h"

namespace pelorin {
namespace {

using testing::PlatformTest;

class AppPathTest : public PlatformTest {};

TEST_F(AppPathTest, CollapseAndExpand) {
  const std::string app = program_;
  struct Case {
    std::string path;
    std::string collapsed;
  };
  // Separators become backslashes only behind the macro. A path outside the program folder keeps
  // its slashes and loses only the one at its end.
  const Case cases[] = {
      {app, "%APP%"},
      {app + "/", "%APP%"},
      {app + "/Bases", "%APP%\\Bases"},
      {app + "/Bases/Sub/", "%APP%\\Bases\\Sub"},
      {app + "x/Bases", app + "x/Bases"},  // only the folder itself, not a prefix of a name
      {"/elsewhere" + app + "/Bases", "/elsewhere" + app + "/Bases"},  // only at the beginning
      {"/home/u/Bases/", "/home/u/Bases"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(CollapseAppPath(c.path), c.collapsed);
  }
  EXPECT_EQ(ExpandAppPath("%APP%"), app);
  EXPECT_EQ(ExpandAppPath("%APP%\\Bases"), app + "/Bases");
  EXPECT_EQ(ExpandAppPath("%APP%/Bases\\Sub"), app + "/Bases/Sub") << "both separators";
  // Separators are converted even where no macro is expanded.
  EXPECT_EQ(ExpandAppPath("%app%\\Bases"), "%app%/Bases") << "other letter case is not the macro";
  EXPECT_EQ(ExpandAppPath(CollapseAppPath(app + "/Bases")), app + "/Bases");
  // The second argument stands in for the program folder. With "/" the join must not give
  // "//Bases".
  EXPECT_EQ(ExpandAppPath("%APP%\\Bases", "/"), "/Bases");
}

class DatabaseLocationsTest : public PlatformTest {
 protected:
  // Starts from an empty file, so a second call in one test is meant to leave no keys of the
  // first. FreeAppSettings drops the settings object before the new values are written.
  void UserFolders(const std::vector<std::pair<std::string, std::string>>& values) {
    WriteFile(PortableIni(), "");
    FreeAppSettings();
    for (const auto& [key, value] : values) AppSettings().WriteString("DBFolders", key, value);
  }
  // The values are lines of registry text, where a backslash inside quotes is doubled:
  // %APP%\\Shared in the file is read as %APP%\Shared.
  void PolicyFolders(const std::string& file, const std::string& values) {
    WriteFile(file, "[Software\\Policies\\Brevanta\\Pelorin\\DBLocations]\n" + values, 0644);
  }
};

TEST_F(DatabaseLocationsTest, PolicyFoldersComeFirstThenTheUsersThenTheDefault) {
  UserFolders(
      {{"Count", "3"}, {"Folder1", "%APP%\\Bases\\"}, {"Folder2", ""}, {"Folder3", "/srv/db"}});
  // DBFolder3 is left out on purpose: reading stops at the first gap, so DBFolder4 never reaches
  // the list. The user's empty Folder2, in contrast, is just passed over.
  PolicyFolders(
      MachineFile(),
      "\"DBFolder1\"=\"%APP%\\\\Shared\"\n\"DBFolder2\"=\"/mnt/b\"\n\"DBFolder4\"=\"/x\"\n");
  LoadDatabaseFolders();
  // Policy folders stay as written, macro included, while the user's are expanded and lose their
  // trailing separator.
  EXPECT_EQ(DatabaseFolders(), (std::vector<DatabaseFolder>{{"%APP%\\Shared", true},
                                                            {"/mnt/b", true},
                                                            {program_ + "/Bases", false},
                                                            {"/srv/db", false}}));
  // Per-user policy folders replace the machine's.
  PolicyFolders(UserPolicyFile(), "\"DBFolder1\"=\"/mine\"\n");
  LoadDatabaseFolders();
  EXPECT_EQ(DatabaseFolders().front(), (DatabaseFolder{"/mine", true}));
  // One policy folder plus the user's two; the machine's /mnt/b is gone as well, so the two policy
  // lists are not merged.
  EXPECT_EQ(DatabaseFolders().size(), 3u);
}

TEST_F(DatabaseLocationsTest, DisabledUserLocationsAndEmptyLists) {
  // Count decides how many entries are read, so with 0 Folder1 is ignored and the default folder
  // is all that remains.
  UserFolders({{"Count", "0"}, {"Folder1", "/ignored"}});
  LoadDatabaseFolders();
  EXPECT_EQ(DatabaseFolders(), (std::vector<DatabaseFolder>{{data_ + "/pelorin/Bases", false}}));

  UserFolders({{"Count", "1"}, {"Folder1", "/mine"}});
  WriteFile(MachineFile(),
            "[Software\\Policies\\Brevanta\\Pelorin]\n\"DisableUserLocations\"=dword:1\n", 0644);
  LoadDatabaseFolders();
  EXPECT_EQ(DatabaseFolders(), (std::vector<DatabaseFolder>{{data_ + "/pelorin/Bases", false}}));

  // The policy written above still holds, yet the user's own default path is used: the policy
  // shuts out the folder list, not this setting.
  AppSettings().WriteString("", "DefBasesPath", "%APP%\\MyBases\\");
  LoadDatabaseFolders();
  EXPECT_EQ(DatabaseFolders(), (std::vector<DatabaseFolder>{{program_ + "/MyBases", false}}));
}

TEST_F(DatabaseLocationsTest, SaveWritesOnlyTheUsersFolders) {
  UserFolders({{"Count", "3"}, {"Folder3", "/old"}});
  // The policy entry is left out and the numbering closes up: three entries give a Count of 2,
  // with Folder1 taken from the second.
  DatabaseFolders() = {{"/policy", true}, {program_ + "/Bases", false}, {"/srv/db", false}};
  SaveDatabaseFolders();
  SettingsStore& store = AppSettings();
  EXPECT_EQ(store.ReadInteger("DBFolders", "Count", 0), 2);
  EXPECT_EQ(store.ReadString("DBFolders", "Folder1", ""), "%APP%\\Bases");
  EXPECT_EQ(store.ReadString("DBFolders", "Folder2", ""), "/srv/db");
  EXPECT_EQ(store.ReadString("DBFolders", "Folder3", ""), "/old") << "entries above the count stay";
}

TEST_F(DatabaseLocationsTest, NewDatabaseFileNames) {
  const std::string folder = data_ + "/Bases";
  ForceFolder(folder + "/");
  WriteFile(folder + "/RJV1.dat", "");
  WriteFile(folder + "/RJV2.dat", "", 0000);                                // unreadable, but there
  ASSERT_EQ(::symlink("/nonexistent", (folder + "/RJV4.dat").c_str()), 0);  // dangling link
  // Stands for a file that is known elsewhere but not on disk. With 1 and 2 present, 3 claimed
  // here and 4 a link whose target is missing, the first free number is 5. A check that opened
  // files or followed links would wrongly offer 2 or 4.
  const auto listed = [&](const std::string& path) { return path == folder + "/RJV3.dat"; };
  EXPECT_EQ(NewDatabaseFileName(folder, "RJV*.dat", listed), folder + "/RJV5.dat");
  EXPECT_EQ(NewDatabaseFileName(folder + "/", "RJV*.dat"), folder + "/RJV3.dat");
  // Only the * is replaced; the percent signs must not act as a format string.
  EXPECT_EQ(NewDatabaseFileName(folder, "100%-*%d.dat"), folder + "/100%-1%d.dat")
      << "taken literally";
  EXPECT_EQ(NewDatabaseFileName(folder, "Fixed.dat"), folder + "/Fixed.dat");
  EXPECT_THROW(NewDatabaseFileName(folder, "RJV1.dat"), Exception) << "no * and taken";
  // A pattern may hold one * at most, and the next one shows that it may not lead out of the
  // folder.
  EXPECT_THROW(NewDatabaseFileName(folder, "A*B*.dat"), Exception);
  EXPECT_THROW(NewDatabaseFileName(folder, "../*.dat"), Exception);

  // Without a folder: the first configured folder that exists, else the last.
  DatabaseFolders() = {{"/nonexistent/a", false}, {"%APP%\\Bases", true}, {folder, false}};
  // The macro is expanded before the folder is looked for; program_/Bases does not exist here, so
  // the third entry is taken.
  EXPECT_EQ(NewDatabaseFileName(std::nullopt), folder + "/RJV3.dat");
  DatabaseFolders() = {{"/nonexistent/a", false}, {"/nonexistent/b", false}};
  EXPECT_EQ(NewDatabaseFileName(std::nullopt), "/nonexistent/b/RJV1.dat");
}

TEST_F(DatabaseLocationsTest, ForceFolderReportsTheSystemsReason) {
  // A regular file in the place of a parent folder makes the system refuse with "Not a directory",
  // which the message carries after a "\r".
  WriteFile(data_ + "/file", "");
  try {
    ForceFolder(data_ + "/file/sub");
    FAIL();
  } catch (const Exception& error) {
    EXPECT_EQ(error.Message(), "Cannot create folder: " + data_ + "/file/sub\rNot a directory");
  }
  ForceFolder(data_ + "/a/b/c");
  struct stat st;
  EXPECT_EQ(::stat((data_ + "/a/b/c").c_str(), &st), 0);
}

// Folders of databases and backups are the owner's alone whatever the umask; other folders
// follow the umask, and a folder that is there keeps its mode.
TEST_F(DatabaseLocationsTest, PrivateFoldersAreMadeForTheOwnerAlone) {
  const auto mode = [](const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    // The mask keeps the set-ID and sticky bits too, so a stray one fails the comparisons.
    return st.st_mode & 07777;
  };
  // Under 022 an ordinary new folder gets 0755, so a 0700 below can only come from
  // ForcePrivateFolder itself.
  const mode_t saved = ::umask(022);
  ForcePrivateFolder(data_ + "/Bases/Backup/");
  ForceFolder(data_ + "/Templates");
  ASSERT_EQ(::mkdir((data_ + "/Shared").c_str(), 0750), 0);
  ForcePrivateFolder(data_ + "/Shared/Backup");
  ::umask(saved);
  // Parents made on the way are private too, whereas the existing Shared folder stays at 0750 and
  // only the Backup inside it gets 0700.
  EXPECT_EQ(mode(data_ + "/Bases"), 0700u);
  EXPECT_EQ(mode(data_ + "/Bases/Backup"), 0700u);
  EXPECT_EQ(mode(data_ + "/Templates"), 0755u);
  EXPECT_EQ(mode(data_ + "/Shared"), 0750u);
  EXPECT_EQ(mode(data_ + "/Shared/Backup"), 0700u);
}

}  // namespace
}  // namespace pelorin
