// The install to a removable device from the main window's Tools menu: the wizard's pages go to
// a test "device" (a folder listed through PELORIN_EXTRA_DEVICES), the program and a database
// are copied there, and the copy on the device starts with its own settings file and lists the
// database beside it.
#include <signal.h>

#include <filesystem>
#include <fstream>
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
    const std::string bases = root_ + "/data/pelorin/Bases";
    std::filesystem::create_directories(bases);
    TPwdBase base;
    base.SetFileName(bases + "/RJV1.dat");
    base.SetPassword("e2e password");
    base.SetName("Travel");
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
  // Runs the wizard through its pages with the keyboard, a screenshot of each.
  void InstallThroughThePages(const std::string& main, const std::string& suffix) {
    const std::string wizard = OpenWizard(main);
    ASSERT_FALSE(wizard.empty());
    SettledScreenshot("1-welcome" + suffix);
    SendKeys(wizard, "Return");
    SettledScreenshot("2-device" + suffix);
    SendKeys(wizard, "Return");
    SettledScreenshot("3-databases" + suffix);
    // From "Next >" past "Cancel" to the database list, whose first entry is ticked.
    SendKeys(wizard, "Tab Tab space");
    SettledScreenshot("3-databases-ticked" + suffix);
    SendKeys(wizard, "Return");
    ASSERT_TRUE(
        WaitFor([&] { return std::filesystem::exists(device_ + "/Pelorin/Pelorin.ini"); }, 20s));
    SettledScreenshot("4-complete" + suffix);
    SendKeys(wizard, "Return");  // "Done"
    ASSERT_TRUE(WaitWindowGone(kWizardTitle));
  }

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
