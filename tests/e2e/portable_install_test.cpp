// The install to a removable device from the main window's Tools menu: the wizard's pages go to
// a test "device" (a folder listed through PELORIN_EXTRA_DEVICES), the program and a database
// are copied there, and the copy on the device starts with its own settings file and lists the
// database beside it.
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "database/file/pwd_base.h"
#include "database/streams/crypt_algorithms.h"
#include "e2e/e2e_session.h"

namespace pelorin::e2e {
namespace {

constexpr char kWizardTitle[] = "Install to removable device Wizard";

class PortableInstallTest : public E2eTest {
 protected:
  void SetUp() override {
    E2eTest::SetUp();
    RegisterDefaultCryptAlgorithms();
    device_ = root_ + "/device";
    std::filesystem::create_directories(device_);
    environment_["PELORIN_EXTRA_DEVICES"] = device_;
    WriteDatabase(root_ + "/data/pelorin/Bases/RJV1.dat", "e2e password", "Travel");
  }
  // An empty database of that name in `file` (its folder made).
  static void WriteDatabase(const std::string& file, const std::string& password,
                            const std::string& name) {
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    TPwdBase base;
    base.SetFileName(file);
    base.SetPassword(password);
    base.SetName(name);
    base.Save();
    base.Close();
  }
  static std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The wizard from the Tools menu: its second entry, four up from the last one (Options), as
  // "Setup columns..." is disabled while no database is open.
  std::string OpenWizard(const std::string& window) {
    SendKeys(window, "alt+t");
    SendKeys(window, "Up Up Up Up");
    SettledScreenshot("0-tools-menu");
    SendKeys(window, "Return");
    return WaitForWindow(kWizardTitle, 10s);
  }
  // Opens the wizard and goes through its pages with the keyboard up to the start of the install,
  // a screenshot of each; the wizard's window (empty when it did not open).
  std::string BeginInstallThroughThePages(const std::string& main, const std::string& suffix) {
    const std::string wizard = OpenWizard(main);
    if (wizard.empty()) return {};
    SettledScreenshot("1-welcome" + suffix);
    SendKeys(wizard, "Return");
    SettledScreenshot("2-device" + suffix);
    SendKeys(wizard, "Return");
    SettledScreenshot("3-databases" + suffix);
    // From "Next >" past "Cancel" to the database list, whose first entry is ticked.
    SendKeys(wizard, "Tab Tab space");
    SettledScreenshot("3-databases-ticked" + suffix);
    SendKeys(wizard, "Return");
    return wizard;
  }
  // Runs the wizard through its pages with the keyboard, a screenshot of each; `run` reports the
  // last page, which `check_summary` looks at when given.
  void InstallThroughThePages(const std::string& main, const std::string& suffix,
                              ProgramRun* run = nullptr,
                              const std::function<bool(const std::string&)>& check_summary = {}) {
    const std::string wizard = BeginInstallThroughThePages(main, suffix);
    ASSERT_FALSE(wizard.empty());
    ASSERT_TRUE(
        WaitFor([&] { return std::filesystem::exists(device_ + "/Pelorin/Pelorin.ini"); }, 20s));
    if (check_summary) {
      WaitForState(*run, check_summary, "the summary of the install");
    }
    SettledScreenshot("4-complete" + suffix);
    SendKeys(wizard, "Return");  // "Done"
    ASSERT_TRUE(WaitWindowGone(kWizardTitle));
  }

  void InstallBesideAnotherDatabase(const std::string& suffix);
  void UpdateTheCopyUnderAnotherName(const std::string& suffix);

  std::string device_;
};

TEST_F(PortableInstallTest, TheWizardCopiesTheProgramAndADatabaseThatTheDeviceCopyLists) {
  ProgramRun& run = Start();
  const std::string main = WaitForWindow("Pelorin");
  ASSERT_FALSE(main.empty()) << run.ErrorOutput();
  InstallThroughThePages(main, "");
  const std::string target = device_ + "/Pelorin/";
  EXPECT_TRUE(std::filesystem::exists(target + "pelorin")) << run.ErrorOutput();
  EXPECT_TRUE(std::filesystem::exists(target + "pelorin.bin"));
  EXPECT_TRUE(std::filesystem::exists(target + "RJV1.dat"));
  EXPECT_NE(ReadText(target + "Pelorin.ini").find("DefBasesPath=%APP%"), std::string::npos);
  EndsCleanly(run);

  // The local database goes away: what the device copy lists can only be its own.
  std::filesystem::remove(root_ + "/data/pelorin/Bases/RJV1.dat");
  ProgramRun& device_run = StartProgram(target + "pelorin");
  const std::string device_main = WaitForMainWindow(device_run);
  ASSERT_FALSE(device_main.empty());
  WaitForState(
      device_run, [](const std::string& r) { return HasLine(r, {"node \"Travel"}); },
      "the device copy does not list its database");
  SettledScreenshot("5-device-copy-lists-its-database");
  EndsCleanly(device_run);
  // The device copy kept its settings in the file beside it.
  EXPECT_NE(ReadText(target + "Pelorin.ini").find("[MainWindow]"), std::string::npos)
      << ReadText(target + "Pelorin.ini");
}

// The device holds "Pelorin/RJV1.dat", another database that only shares the file and display
// name ("Travel"): it is left byte for byte, the local database goes beside it, and the summary
// says so; screenshots named with `suffix`.
void PortableInstallTest::InstallBesideAnotherDatabase(const std::string& suffix) {
  const std::string target = device_ + "/Pelorin/";
  WriteDatabase(target + "RJV1.dat", "someone else's password", "Travel");
  const std::string before = ReadText(target + "RJV1.dat");
  ProgramRun& run = Start();
  const std::string main = WaitForWindow("Pelorin");
  ASSERT_FALSE(main.empty()) << run.ErrorOutput();
  InstallThroughThePages(main, suffix, &run, [](const std::string& report) {
    return HasLine(report, {"label", "Pelorin was successfully installed to",
                            "The device holds another database in 'RJV1.dat': database 'Travel' "
                            "was installed as 'RJV2.dat'."});
  });
  EndsCleanly(run);
  EXPECT_EQ(ReadText(target + "RJV1.dat"), before);
  EXPECT_EQ(ReadText(target + "RJV2.dat"), ReadText(root_ + "/data/pelorin/Bases/RJV1.dat"));
}

TEST_F(PortableInstallTest, AnotherDatabaseOfTheSameFileAndNameOnTheDeviceStaysByteForByte) {
  InstallBesideAnotherDatabase("-beside-another");
}

TEST_F(PortableInstallTest, TheSummaryBesideAnotherDatabaseAtOneAndAHalfTimesTheSize) {
  environment_["QT_SCALE_FACTOR"] = "1.5";
  InstallBesideAnotherDatabase("-beside-another-1.5x");
}

// The device holds the local database's own copy (the same GUID) as "Pelorin/Copy.dat": that
// copy is synchronised (the local database opened for it) and brought up to date, and no second
// copy appears beside it; screenshots named with `suffix`.
void PortableInstallTest::UpdateTheCopyUnderAnotherName(const std::string& suffix) {
  const std::string local = root_ + "/data/pelorin/Bases/RJV1.dat";
  const std::string target = device_ + "/Pelorin/";
  std::filesystem::create_directories(target);
  std::filesystem::copy_file(local, target + "Copy.dat");
  ProgramRun& run = Start();
  const std::string main = WaitForWindow("Pelorin");
  ASSERT_FALSE(main.empty()) << run.ErrorOutput();
  const std::string wizard = BeginInstallThroughThePages(main, suffix);
  ASSERT_FALSE(wizard.empty());
  const std::string logon = WaitForWindow("Enter password");
  ASSERT_FALSE(logon.empty()) << run.ErrorOutput();
  SettledScreenshot("4-synchronise-logon" + suffix);
  SendKeys(logon, Typed("e2e password") + " Return");
  const std::string box = WaitForWindow("Information");
  ASSERT_FALSE(box.empty()) << run.ErrorOutput();
  WaitForState(
      run,
      [](const std::string& r) {
        return HasLine(r, {"memo", "Local database 'Travel' has been synchronized."});
      },
      "the report of the synchronisation with the device's copy");
  SettledScreenshot("5-synchronised" + suffix);
  SendKeys(box, "Return");
  ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(target + "Pelorin.ini"); }, 20s));
  const std::string summary = WaitForState(
      run,
      [](const std::string& r) {
        return HasLine(r, {"label", "Pelorin was successfully installed to"});
      },
      "the summary of the install");
  EXPECT_EQ(summary.find("The device holds another database"), std::string::npos) << summary;
  SettledScreenshot("6-complete" + suffix);
  SendKeys(wizard, "Return");  // "Done"
  ASSERT_TRUE(WaitWindowGone(kWizardTitle));
  EndsCleanly(run);
  EXPECT_FALSE(std::filesystem::exists(target + "RJV1.dat"));
  EXPECT_EQ(ReadText(target + "Copy.dat"), ReadText(local));
}

TEST_F(PortableInstallTest, TheDevicesCopyUnderAnotherNameIsBroughtUpToDate) {
  UpdateTheCopyUnderAnotherName("-copy-under-another-name");
}

TEST_F(PortableInstallTest, TheCopyUnderAnotherNameAtOneAndAHalfTimesTheSize) {
  environment_["QT_SCALE_FACTOR"] = "1.5";
  UpdateTheCopyUnderAnotherName("-copy-under-another-name-1.5x");
}

TEST_F(PortableInstallTest, TheWizardsPagesAtOneAndAHalfTimesTheSize) {
  environment_["QT_SCALE_FACTOR"] = "1.5";
  ProgramRun& run = Start();
  const std::string main = WaitForWindow("Pelorin");
  ASSERT_FALSE(main.empty()) << run.ErrorOutput();
  InstallThroughThePages(main, "-1.5x");
  EndsCleanly(run);
}

}  // namespace
}  // namespace pelorin::e2e
