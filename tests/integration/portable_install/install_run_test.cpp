/*
 * Runs whole installs through RunInstall and checks what ends up on the device: program files,
 * database copies and the settings file. For each database the run looks for a copy on the device,
 * synchronises with it if it is the same database, and then copies the local file, under a new
 * name if another file holds the old one. The fakes sync_ and shell_ record the calls and can be
 * told to fail, and message boxes are answered in advance. RunInstall returns the database names
 * and also writes into the request, to its notes and its quick flag.
 */
#include "integration/portable_install/install_run.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "crypto/exception.h"
#include "crypto/password_digest.h"
#include "database/users/pwd_users.h"
#include "platform/settings/ini_file.h"
#include "platform/settings/policies.h"
#include "platform/settings/registry.h"
#include "platform/settings/registry_document.h"
#include "platform/settings/settings_store.h"
#include "portable_install_test_support.h"

namespace pelorin {
namespace {

class PortableInstallRunTest : public testing::PortableInstallTest {
 protected:
  // Only the drive is set, so the default options apply: the install goes to the folder that
  // Target() names, and sync is on.
  InstallRequest Request(std::vector<TPwdBase*> databases) {
    InstallRequest r;
    r.options.drive = device_;
    r.program.module_file = program_ + "/pelorin";
    r.program.program_folder = program_;
    r.databases = std::move(databases);
    return r;
  }
  std::string Target() const { return device_ + "/Pelorin/"; }
  // Reads the name after loading the file without giving a password, so it also works for
  // databases that a test never opened.
  static std::string NameIn(const std::string& path) {
    TPwdBase db{TPwdBase::ForFile{}};
    db.SetFileName(path);
    db.LoadFromFile();
    return db.Name();
  }
  static std::string IniValue(const std::string& path, const std::string& key) {
    TAppIniFile ini(path);
    return ini.ReadString("Options", key, "<none>");
  }
};

TEST_F(PortableInstallRunTest, TheProgramTheDatabasesAndTheSettingsFileReachTheDevice) {
  TPwdBase& home = LocalDatabase("RJV1.dat", "Home");
  TPwdBase& work = LocalDatabase("RJV2.dat", "Work");
  InstallRequest request = Request({&home, &work});
  // The names come back in the order of the request.
  EXPECT_EQ(RunInstall(request), (std::vector<std::string>{"Home", "Work"}));
  EXPECT_EQ(ReadFile(Target() + "pelorin"), "launcher");
  EXPECT_EQ(ReadFile(Target() + "pelorin.bin"), "program");
  EXPECT_EQ(NameIn(Target() + "RJV1.dat"), "Home");
  EXPECT_EQ(NameIn(Target() + "RJV2.dat"), "Work");
  EXPECT_EQ(IniValue(Target() + "Pelorin.ini", "DefBasesPath"), "%APP%");
  // Neither a policy nor a setting gives a template, and the language is the built-in one.
  EXPECT_EQ(IniValue(Target() + "Pelorin.ini", "DbFileNameTemplate"), "<none>");
  EXPECT_EQ(IniValue(Target() + "Pelorin.ini", "Language"), "<none>");
  // Nothing was on the device before, so there is nothing to synchronise with.
  EXPECT_TRUE(sync_.calls.empty());
}

TEST_F(PortableInstallRunTest, TheSettingsFileTakesThePolicyTemplateElseTheUsersAndKeepsOtherKeys) {
  // This file lies in the root of the device, so the request below must turn install_to_folder off
  // for the install to meet it. ShowToolbar stands for a key the install does not write itself and
  // must keep.
  TAppIniFile(device_ + "/Pelorin.ini").WriteString("Options", "ShowToolbar", "0");
  InstallRequest request = Request({});
  request.options.install_to_folder = false;
  request.program.language_ext = "DEU";
  request.program.language_file = program_ + "/pelorin.DEU";
  WriteFile(request.program.language_file, "pack");
  AppSettings().WriteString("", "DbFileNameTemplate", "Mine*.dat");
  (void)RunInstall(request);
  EXPECT_EQ(IniValue(device_ + "/Pelorin.ini", "DbFileNameTemplate"), "Mine*.dat");
  EXPECT_EQ(IniValue(device_ + "/Pelorin.ini", "Language"), "DEU");
  EXPECT_EQ(IniValue(device_ + "/Pelorin.ini", "ShowToolbar"), "0");
  EXPECT_EQ(ReadFile(device_ + "/pelorin.DEU"), "pack");

  // The policy is added while the user's setting is still there, and the second run must replace
  // "Mine*.dat" in the file the first run wrote.
  registry::SetValue(RegistryRoot::CurrentUser, kUserPolicyKey,
                     RegValue::String("DbFileNameTemplate", "Policy*.dat"));
  (void)RunInstall(request);
  EXPECT_EQ(IniValue(device_ + "/Pelorin.ini", "DbFileNameTemplate"), "Policy*.dat");
}

TEST_F(PortableInstallRunTest, AMissingLanguagePackStopsTheInstallWithTheCopyError) {
  InstallRequest request = Request({});
  request.program.language_ext = "DEU";
  // The pack is named but never created. It is last in the copy plan, so the program is already on
  // the device when the copy throws, and the settings file, written after the copies, is never
  // reached.
  request.program.language_file = program_ + "/pelorin.DEU";
  EXPECT_THROW((void)RunInstall(request), Exception);
  EXPECT_TRUE(FileExists(Target() + "pelorin"));  // what was copied before stays
  EXPECT_FALSE(FileExists(Target() + "Pelorin.ini"));
}

TEST_F(PortableInstallRunTest, AnAbsentDriveFailsAtTheTargetFolder) {
  InstallRequest request = Request({});
  request.options.drive = root_ + "/unplugged";
  try {
    (void)RunInstall(request);
    FAIL() << "no error";
  } catch (const Exception& e) {
    // rfind with position 0 tests for a prefix; the rest of the message is left open.
    EXPECT_EQ(
        std::string(e.what()).rfind("Cannot create folder: " + root_ + "/unplugged/Pelorin/", 0),
        0u)
        << e.what();
  }
  // The folder of the drive itself must not be created, or the install would land on the local
  // disk at the place of an unplugged device.
  EXPECT_FALSE(FileExists(root_ + "/unplugged"));
}

TEST_F(PortableInstallRunTest, AnotherDatabaseOfTheSameFileNameKeepsItsFile) {
  ::mkdir(Target().c_str(), 0700);
  testing::WriteTestDatabase(Target() + "RJV1.dat", "Someone else's");
  WriteFile(Target() + "RJV2.dat", "not a database at all");
  TPwdBase& home = LocalDatabase("RJV1.dat", "Home");
  TPwdBase& work = LocalDatabase("RJV2.dat", "Work");
  // Both local names are taken on the device, one by another database and one by a file that is no
  // database. Home takes the next free name, RJV3.dat, and Work, coming after it, RJV4.dat.
  InstallRequest request = Request({&home, &work});
  (void)RunInstall(request);
  EXPECT_EQ(NameIn(Target() + "RJV1.dat"), "Someone else's");
  EXPECT_EQ(ReadFile(Target() + "RJV2.dat"), "not a database at all");
  EXPECT_EQ(NameIn(Target() + "RJV3.dat"), "Home");
  EXPECT_EQ(NameIn(Target() + "RJV4.dat"), "Work");
  EXPECT_TRUE(sync_.calls.empty());
}

// The device's "RJV1.dat" is another database that only shares the display name: it is never
// synchronised with nor overwritten, in a quick install neither; the local one goes beside it
// and the summary says so.
TEST_F(PortableInstallRunTest, AnotherDatabaseOfTheSameFileAndDisplayNameStaysByteForByte) {
  ::mkdir(Target().c_str(), 0700);
  testing::WriteTestDatabase(Target() + "RJV1.dat", "Home");
  // Both databases are called "Home", so the name cannot tell them apart; the bytes can.
  const std::string other = ReadFile(Target() + "RJV1.dat");
  TPwdBase& home = LocalDatabase("RJV1.dat", "Home");
  for (const bool quick : {true, false}) {
    SCOPED_TRACE(quick ? "quick" : "wizard");
    // Without this the second pass would find Home's own copy from the first one and synchronise
    // with it, instead of looking for a free name again.
    std::filesystem::remove(Target() + "RJV2.dat");
    InstallRequest request = Request({&home});
    request.quick = quick;
    EXPECT_EQ(RunInstall(request), std::vector<std::string>{"Home"});
    EXPECT_EQ(ReadFile(Target() + "RJV1.dat"), other);
    EXPECT_EQ(ReadFile(Target() + "RJV2.dat"), ReadFile(bases_ + "/RJV1.dat"));
    EXPECT_TRUE(sync_.calls.empty());
    // The request is made anew in each pass, so the single note comes from this run.
    EXPECT_EQ(request.notes,
              std::vector<std::string>{"The device holds another database in 'RJV1.dat': database "
                                       "'Home' was installed as 'RJV2.dat'."});
  }
}

// The device holds this very database (its GUID) under another file name, with the local file
// name taken by another database or free: that copy is the one synchronised and brought up to
// date, and no second copy is made beside it.
TEST_F(PortableInstallRunTest, TheDevicesCopyUnderAnotherNameIsTheOneBroughtUpToDate) {
  struct Case {
    const char* what;
    const char* local_file;
    const char* device_file;
    bool name_taken;
  };
  // In the first case the device has another "Home" in RJV1.dat and the real copy in RJV2.dat. In
  // the second only Copy.dat is there, and the local name Home.dat is unused.
  const Case cases[] = {{"the name is another database's", "RJV1.dat", "RJV2.dat", true},
                        {"the name is free", "Home.dat", "Copy.dat", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(Target());
    ::mkdir(Target().c_str(), 0700);
    if (c.name_taken) testing::WriteTestDatabase(Target() + c.local_file, "Home");
    const std::string other = c.name_taken ? ReadFile(Target() + c.local_file) : std::string();
    TPwdBase& home = LocalDatabase(c.local_file, "Home");
    // A byte for byte copy of the local file carries the same GUID, which is what makes it the
    // same database.
    WriteFile(Target() + c.device_file, ReadFile(bases_ + "/" + c.local_file));
    sync_.calls.clear();
    InstallRequest request = Request({&home});
    EXPECT_EQ(RunInstall(request), std::vector<std::string>{"Home"});
    EXPECT_EQ(sync_.calls,
              std::vector<std::string>{"Home with " + Target() + c.device_file + " local"});
    EXPECT_EQ(ReadFile(Target() + c.device_file), ReadFile(bases_ + "/" + c.local_file));
    EXPECT_TRUE(request.notes.empty());
    if (c.name_taken) {
      EXPECT_EQ(ReadFile(Target() + c.local_file), other);
      // RJV3.dat would be the next free name, so its absence shows that no second copy was made.
      EXPECT_FALSE(FileExists(Target() + "RJV3.dat"));
    } else {
      EXPECT_FALSE(FileExists(Target() + c.local_file));
    }
  }
}

TEST_F(PortableInstallRunTest, ReinstallingOverReadOnlyCopiesWorks) {
  TPwdBase& home = LocalDatabase("RJV1.dat", "Home");
  InstallRequest request = Request({&home});
  request.options.set_read_only = true;
  request.options.sync = false;
  // A quick run overwrites the existing copy without asking.
  request.quick = true;  // no question
  (void)RunInstall(request);
  EXPECT_EQ(testing::ModeOf(Target() + "RJV1.dat") & 0222, 0u);
  ::chmod((Target() + "pelorin").c_str(), 0555);
  // Writing the local file anew gives the second run different content to bring over. Otherwise
  // the comparison at the end would also hold if the read-only copy had been left alone.
  testing::WriteTestDatabase(bases_ + "/RJV1.dat", "Home");
  (void)RunInstall(request);
  EXPECT_EQ(testing::ModeOf(Target() + "RJV1.dat") & 0222, 0u);
  EXPECT_EQ(ReadFile(Target() + "RJV1.dat"), ReadFile(bases_ + "/RJV1.dat"));
}

TEST_F(PortableInstallRunTest, TheSameDatabaseIsSynchronisedThenOverwritten) {
  TPwdBase& home = LocalDatabase("RJV1.dat", "Home");
  InstallRequest first = Request({&home});
  (void)RunInstall(first);
  // The fake now reports that the merge changed the local database, which is what leads to the
  // save checked below.
  sync_.modifies = true;
  struct Case {
    bool quick;
    const char* call;
  };
  // A normal run shows the progress and is recorded as " local"; a quick one adds " silent".
  for (const Case& c : {Case{false, " local"}, Case{true, " local silent"}}) {
    SCOPED_TRACE(c.quick);
    sync_.calls.clear();
    shell_.calls.clear();
    InstallRequest request = Request({&home});
    request.quick = c.quick;
    (void)RunInstall(request);
    EXPECT_EQ(sync_.calls,
              (std::vector<std::string>{"Home with " + Target() + "RJV1.dat" + c.call}));
    // Opened once (then it stays open), saved with a backup after the merge changed it.
    EXPECT_EQ(shell_.calls.back(), "save with backup");
    // A synchronisation that succeeds leaves the quick flag alone; the next test shows a failure
    // clearing it.
    EXPECT_TRUE(request.quick == c.quick);
  }
  // The prompts are not cleared between the passes, so this count covers both: the database opened
  // in the first is still open in the second.
  EXPECT_EQ(shell_.prompts.size(), 1u);
  EXPECT_EQ(shell_.prompts[0],
            "Database 'Home' will be synchronized with database stored on removable device.\r\n");
}

TEST_F(PortableInstallRunTest, AFailedQuickSynchronisationAsksBeforeOverwriting) {
  TPwdBase& home = LocalDatabase("RJV1.dat", "Home");
  TPwdBase& work = LocalDatabase("RJV2.dat", "Work");
  InstallRequest first = Request({&home, &work});
  // The first install only has to leave copies on the device, so it runs without synchronising.
  first.options.sync = false;
  first.quick = true;
  (void)RunInstall(first);
  const std::string device_home = ReadFile(Target() + "RJV1.dat");
  // The local Home changes; its device copy is what the first install left.
  testing::WriteTestDatabase(bases_ + "/RJV1.dat", "Home");
  ASSERT_NE(ReadFile(bases_ + "/RJV1.dat"), device_home);

  // The synchronisation can fail at two points, when the local database is opened or in the merge
  // itself. Both must lead to the same warning and the same question.
  for (const bool open_fails : {true, false}) {
    SCOPED_TRACE(open_fails ? "Home does not open" : "Home does not synchronise");
    shell_.fail_open = open_fails ? std::set<std::string>{"Home"} : std::set<std::string>{};
    sync_.fail = open_fails ? std::set<std::string>{} : std::set<std::string>{"Home"};
    sync_.calls.clear();
    std::string warning, question;
    // The answers are queued in the order the boxes appear: first the warning, then the question
    // about overwriting.
    testing::AnswerMessageBox(IDOK, &warning);
    testing::AnswerMessageBox(IDNO, &question);  // keep the device's Home
    InstallRequest request = Request({&home, &work});
    request.quick = true;
    // Home is still reported although its device copy was kept.
    EXPECT_EQ(RunInstall(request), (std::vector<std::string>{"Home", "Work"}));
    EXPECT_EQ(warning, "Synchronization canceled.");
    EXPECT_EQ(question, "Database 'Home' already exists in destination folder '" + Target() +
                            "'.\n\nDo you want to overwrite it?");
    // RunInstall clears the flag in the caller's request, so the databases after the failed one
    // are no longer handled silently.
    EXPECT_FALSE(request.quick);
    EXPECT_EQ(ReadFile(Target() + "RJV1.dat"), device_home);
    // The rest of the run is no longer quick: Work synchronises with the progress shown, and
    // once done it is copied without a question.
    ASSERT_FALSE(sync_.calls.empty());
    // Only the last call is looked at, so the check holds whether or not Home's failed attempt was
    // recorded. The text ends in " local" without " silent", which shows that quick mode is over.
    EXPECT_EQ(sync_.calls.back(), "Work with " + Target() + "RJV2.dat local");
    EXPECT_EQ(ReadFile(Target() + "RJV2.dat"), ReadFile(bases_ + "/RJV2.dat"));
  }
}

TEST_F(PortableInstallRunTest, DecliningTheOverwriteOfANormalRunStillRecordsTheDatabase) {
  TPwdBase& home = LocalDatabase("RJV1.dat", "Home");
  InstallRequest request = Request({&home});
  // With sync off an existing copy leads straight to the question whether to overwrite it. This
  // first run finds no copy and asks nothing.
  request.options.sync = false;
  (void)RunInstall(request);
  WriteFile(Target() + "marker", "");
  const std::string device_home = ReadFile(Target() + "RJV1.dat");
  // The local file now differs from the device's copy, so the comparisons below can tell a kept
  // copy from an overwritten one.
  testing::WriteTestDatabase(bases_ + "/RJV1.dat", "Home");
  testing::AnswerMessageBox(IDNO);
  EXPECT_EQ(RunInstall(request), (std::vector<std::string>{"Home"}));
  EXPECT_EQ(ReadFile(Target() + "RJV1.dat"), device_home);
  // The same request is run again with the other answer, and now the device takes the local
  // content.
  testing::AnswerMessageBox(IDYES);
  (void)RunInstall(request);
  EXPECT_EQ(ReadFile(Target() + "RJV1.dat"), ReadFile(bases_ + "/RJV1.dat"));
}

}  // namespace
}  // namespace pelorin
