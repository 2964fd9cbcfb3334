/*
 * Runs the INI store and the registry store against real files, and checks how the global store
 * behind AppSettings is chosen between them. Behaviour that both must share is tested through a
 * table of factories; file format, value types and access rights are tested for each store on its
 * own. Changes made between Open and Close may still be in memory, so tests that look at the file
 * either close first or write without opening. The last test forks two writers to show that
 * updates from separate processes add up.
 */
#include "platform/settings/settings_store.h"

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>

#include "platform/settings/policies.h"
#include "platform/settings/registry.h"
#include "platform/support/platform_test_env.h"

namespace pelorin {
namespace {

using testing::PlatformTest;
using testing::RunAsOtherUser;

class SettingsTest : public PlatformTest {};

// The same reads and writes through both stores: what one stores, the other reads back alike.
struct StoreKind {
  const char* name;
  // A factory instead of a finished store, so that the INI path is known when the store is made
  // and each forked child can make its own.
  std::function<std::unique_ptr<SettingsStore>(const std::string& ini)> make;
};

const StoreKind kStores[] = {
    {"ini", [](const std::string& ini) { return std::make_unique<TAppIniFile>(ini); }},
    {"registry", [](const std::string&) { return std::make_unique<RegistrySettingsStore>(); }},
};

TEST_F(SettingsTest, ReadsAndWritesAlikeThroughBothStores) {
  // The two kinds use different files, so the second pass starts as empty as the first without any
  // cleanup.
  for (const StoreKind& kind : kStores) {
    SCOPED_TRACE(kind.name);
    auto store = kind.make(PortableIni());
    // Everything up to Close happens in one open group, so the reads below have to see changes
    // that are still pending.
    ASSERT_TRUE(store->Open(true));
    // Defaults for everything missing.
    EXPECT_EQ(store->ReadString("", "UiFont", "none"), "none");
    EXPECT_EQ(store->ReadInteger("", "UiScaling", 100), 100);
    EXPECT_TRUE(store->ReadBool("", "KeepRunning", true));
    EXPECT_FALSE(store->ValueExists("MainWindow", "WindowState"));
    EXPECT_FALSE(store->SectionExists("MainWindow"));

    store->WriteString("", "UiFont", "DejaVu Sans");
    store->WriteInteger("", "UiScaling", -125);
    store->WriteBool("", "KeepRunning", false);
    // The backslash in the section name separates subkeys in the registry, while the ones in the
    // value are plain text. Both must come back unchanged from either store.
    store->WriteString("Sync\\Targets", "Path", "D:\\Bases\\RJV1.dat");
    store->WriteInteger("DBFolders", "Count", 2);
    store->WriteString("DBFolders", "Folder1", "%APP%\\Bases");

    EXPECT_EQ(store->ReadString("", "UiFont", ""), "DejaVu Sans");
    EXPECT_EQ(store->ReadString("", "uifont", ""), "DejaVu Sans") << "names ignore case";
    EXPECT_EQ(store->ReadInteger("", "UiScaling", 100), -125);
    EXPECT_FALSE(store->ReadBool("", "KeepRunning", true));
    EXPECT_EQ(store->ReadString("Sync\\Targets", "Path", ""), "D:\\Bases\\RJV1.dat");
    EXPECT_EQ(store->ReadInteger("dbfolders", "COUNT", 0), 2);
    // Integers are readable as text, and text that is no number reads as the default.
    EXPECT_EQ(store->ReadString("DBFolders", "Count", ""), "2");
    // The stored text is a folder path, so the caller's 7 is returned and nothing is thrown.
    EXPECT_EQ(store->ReadInteger("DBFolders", "Folder1", 7), 7);
    EXPECT_TRUE(store->SectionExists("Sync\\Targets"));
    EXPECT_EQ(store->ReadSection("DBFolders"), (std::vector<std::string>{"Count", "Folder1"}));

    store->DeleteKey("DBFolders", "Folder1");
    EXPECT_FALSE(store->ValueExists("DBFolders", "Folder1"));
    // Count is still in the section, so erasing works on a section that is not empty.
    store->EraseSection("DBFolders");
    EXPECT_FALSE(store->SectionExists("DBFolders"));
    EXPECT_EQ(store->ReadInteger("DBFolders", "Count", -1), -1);
    store->Close();
  }
}

TEST_F(SettingsTest, IniStoreKeepsTheDefaultSectionInOptions) {
  TAppIniFile ini(PortableIni());
  ini.WriteString("", "Language", "deu");
  ini.WriteInteger("", "UiScaling", 150);
  ini.WriteBool("Search", "CaseSensitive", true);
  // The store was never opened, so each write reached the file at once and no Close is needed. The
  // empty section name became [Options], and true became 1.
  EXPECT_EQ(ReadFile(PortableIni()),
            "[Options]\nLanguage=deu\nUiScaling=150\n\n[Search]\nCaseSensitive=1\n");
  EXPECT_EQ(ini.ReadString("Options", "Language", ""), "deu");
}

TEST_F(SettingsTest, RegistryStoreTypesItsValues) {
  RegistrySettingsStore store;
  ASSERT_TRUE(store.Open(true));
  store.WriteInteger("", "UiScaling", 150);
  store.WriteBool("", "KeepRunning", true);
  store.WriteString("MainWindow", "Caption", "x");
  const auto scaling = registry::QueryValue(RegistryRoot::CurrentUser, kSettingsKey, "UiScaling");
  ASSERT_TRUE(scaling);
  EXPECT_EQ(scaling->type, RegValueType::Integer);
  const auto keep = registry::QueryValue(RegistryRoot::CurrentUser, kSettingsKey, "KeepRunning");
  ASSERT_TRUE(keep);
  // A bool is stored as the text "1", unlike an integer. Code that reads this key directly must
  // expect a string.
  EXPECT_EQ(keep->type, RegValueType::String);
  EXPECT_EQ(keep->text, "1");
  EXPECT_TRUE(
      registry::KeyExists(RegistryRoot::CurrentUser, std::string(kSettingsKey) + "\\MainWindow"));
}

TEST_F(SettingsTest, RegistryIntegerAcceptsDecimalText) {
  registry::SetValue(RegistryRoot::CurrentUser, std::string(kSettingsKey) + "\\DBFolders",
                     RegValue::String("Count", "3"));
  registry::SetValue(RegistryRoot::CurrentUser, std::string(kSettingsKey) + "\\DBFolders",
                     RegValue::String("Bad", "3x"));
  registry::SetValue(RegistryRoot::CurrentUser, std::string(kSettingsKey) + "\\DBFolders",
                     RegValue::Binary("Blob", {1, 2}));
  RegistrySettingsStore store;
  EXPECT_EQ(store.ReadInteger("DBFolders", "Count", 0), 3);
  // The whole text has to be a number: "3x" gives the default 9, not the 3 at its start. Binary
  // data gives the default for both integer and text reads.
  EXPECT_EQ(store.ReadInteger("DBFolders", "Bad", 9), 9);
  EXPECT_EQ(store.ReadInteger("DBFolders", "Blob", 9), 9);
  EXPECT_EQ(store.ReadString("DBFolders", "Blob", "d"), "d");
}

TEST_F(SettingsTest, RegistryOpenForReadingFailsOnAMissingKeyAndCreatesNothing) {
  RegistrySettingsStore store;
  EXPECT_FALSE(store.Open(false));
  EXPECT_FALSE(FileExists(UserRegistryFile()));
  EXPECT_TRUE(store.Open(true));
  // Opening for writing creates the key in the file straight away, before any value is set or the
  // store is closed.
  EXPECT_TRUE(FileExists(UserRegistryFile()));
  struct stat st;
  ASSERT_EQ(::stat(UserRegistryFile().c_str(), &st), 0);
  // The mask drops the file type bits; what remains must give access to the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SettingsTest, PortableIniBesideTheProgramIsChosenAndNoRegistryIsTouched) {
  // A portable copy made on Windows names the file after "Pelorin.exe".
  WriteFile(program_ + "/Pelorin.ini", "[Options]\r\nUiScaling=120\r\n");
  ASSERT_TRUE(OpenSettings(true));
  EXPECT_TRUE(AppSettings().IsIniFile());
  EXPECT_EQ(AppSettings().ReadInteger("", "UiScaling", 100), 120);
  AppSettings().WriteString("", "Language", "fra");
  // Closing has to come before the file is compared, because the group opened above holds Language
  // back until then.
  CloseSettings();
  EXPECT_FALSE(FileExists(UserRegistryFile()));
  // The added line ends in \r\n like the lines already there, so the file keeps one style of line
  // end.
  EXPECT_EQ(ReadFile(program_ + "/Pelorin.ini"), "[Options]\r\nUiScaling=120\r\nLanguage=fra\r\n");
}

TEST_F(SettingsTest, WithoutIniTheRegistryIsChosen) {
  // The global store can be used without OpenSettings. Opening for reading then fails because the
  // key is missing, and opening for writing creates it.
  EXPECT_FALSE(AppSettings().IsIniFile());
  EXPECT_FALSE(OpenSettings(false));
  ASSERT_TRUE(OpenSettings(true));
  AppSettings().WriteString("", "Language", "fra");
  CloseSettings();
  EXPECT_EQ(registry::QueryValue(RegistryRoot::CurrentUser, kSettingsKey, "Language")->text, "fra");
}

TEST_F(SettingsTest, OpenForWritingTestsTheIniWithoutTruncatingIt) {
  const std::string content = "[Options]\nUiFont=Tahoma\n";
  WriteFile(PortableIni(), content);
  TAppIniFile ini(PortableIni());
  // Asking for write access must leave the file byte for byte as it was while no value has been
  // changed.
  EXPECT_TRUE(ini.Open(true));
  EXPECT_TRUE(ini.Open(false));
  EXPECT_EQ(ReadFile(PortableIni()), content);
}

TEST_F(SettingsTest, ReadOnlyIniDoesNotOpenForWriting) {
  const std::string content = "[Options]\nUiFont=Tahoma\n";
  // Mode 0444 would not stop root, so the checks run as another user.
  WriteFile(PortableIni(), content, 0444);
  // The other user must be able to reach the file.
  ASSERT_EQ(::chmod(root_.c_str(), 0755), 0);
  ASSERT_EQ(::chmod(program_.c_str(), 0755), 0);
  const std::string path = PortableIni();
  // The number returned tells which step went wrong; 0 means that all of them held.
  const int status = RunAsOtherUser([&path] {
    TAppIniFile ini(path);
    if (ini.Open(true)) return 1;
    if (!ini.Open(false)) return 2;
    if (ini.ReadString("", "UiFont", "") != "Tahoma") return 3;
    try {
      // A refused open does not disable the object: reading still works, but a write must throw
      // instead of being dropped silently.
      ini.WriteString("", "UiFont", "x");
      return 4;
    } catch (const Exception&) {
    }
    return 0;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadFile(PortableIni()), content);
}

TEST_F(SettingsTest, SettingsGroupBracketsOpenAndClose) {
  // An empty file is enough to make the global store the INI one.
  WriteFile(PortableIni(), "");
  {
    // The inner block matters: leaving it closes the group and writes Left to the file before the
    // next group opens.
    SettingsGroup group(true);
    ASSERT_TRUE(group);
    AppSettings().WriteInteger("MainWindow", "Left", 5);
  }
  SettingsGroup again(false);
  EXPECT_EQ(AppSettings().ReadInteger("MainWindow", "Left", 0), 5);
}

// The underscore keeps the numbers apart: process 1 and round 12 give "P1_12", which no other pair
// gives.
std::string RaceKey(int process, int round) {
  std::string key = "P";
  key.append(std::to_string(process)).append("_").append(std::to_string(round));
  return key;
}

// Two processes change different values of the same store at the same time; neither loses a
// write. Bounded: each child writes a fixed number of values.
TEST_F(SettingsTest, TwoProcessesWritingDifferentKeysLoseNothing) {
  constexpr int kRounds = 40;
  for (const StoreKind& kind : kStores) {
    SCOPED_TRACE(kind.name);
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
      children[c] = ::fork();
      ASSERT_GE(children[c], 0);
      if (children[c] == 0) {
        int code = 0;
        try {
          auto store = kind.make(PortableIni());
          for (int i = 0; i < kRounds; ++i) {
            // With no group open, each call is a file update of its own, 40 per child. An update
            // that started from an outdated copy would drop keys the other child had just added.
            store->WriteInteger("Race", RaceKey(c, i), i);
          }
        } catch (...) {
          // The exception becomes an exit code, so it cannot travel up into the child's copy of
          // the test runner.
          code = 1;
        }
        ::_exit(code);
      }
    }
    for (const pid_t child : children) {
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    auto store = kind.make(PortableIni());
    int found = 0;
    for (int c = 0; c < 2; ++c) {
      for (int i = 0; i < kRounds; ++i) {
        // The default -1 never equals a round number, so a lost key adds 0, even for round 0. With
        // nothing lost the sum is 2 * 40 = 80.
        found += store->ReadInteger("Race", RaceKey(c, i), -1) == i;
      }
    }
    EXPECT_EQ(found, 2 * kRounds);
  }
}

}  // namespace
}  // namespace pelorin
