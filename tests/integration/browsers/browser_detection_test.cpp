#include "integration/browsers/browser_detection.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "integration/browsers/browser_world.h"
#include "platform/program/program_paths.h"
#include "platform/settings/registry.h"

namespace pelorin::browsers {
namespace {

class BrowserDetectionTest : public testing::BrowserWorld {
 protected:
  // The Firefox 1.5 install of the extension made for `program`, registered for the user.
  void InstallFirefoxExtensionFor(const std::string& program) {
    const std::string folder = data_ + "/installed/";
    Put(folder + "chrome/content/ostrevanOverlay.js", OverlayNaming(program));
    registry::SetValue(RegistryRoot::CurrentUser, "SOFTWARE\\Mozilla\\Firefox\\Extensions",
                       RegValue::String("ostrevan@brevanta.com", data_ + "/installed"));
  }
};

TEST_F(BrowserDetectionTest, WithoutTheMozillaKeyOnlyInternetExplorerIsListed) {
  const BrowserList list = DetectBrowsers();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].name, "Internet Explorer");
  // Nothing of it lies beside the program.
  EXPECT_EQ(list[0].state & (kStateMask | kFilesMissing), kFilesMissing);
}

TEST_F(BrowserDetectionTest, OneProgramUnderTwoNamesIsOneEntryNamedAfterTheGreaterVersion) {
  PutExtensionSources();
  const std::string folder = AddMozillaBrowser("Mozilla Firefox 1.0.7", "ff");
  Put(folder + "chrome/ostrevan/ostrevanOverlay.js", OverlayNaming(ModuleFileName()));
  AddMozillaBrowser("Mozilla Firefox 1.0.8", "ff");
  // Equal numbers (the fourth group does not count): the first name found stays.
  AddMozillaBrowser("SeaMonkey 2.0", "sm", "seamonkey");
  AddMozillaBrowser("SeaMonkey 2.0.0.20", "sm", "seamonkey");
  const BrowserList list = DetectBrowsers();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[1].name, "Mozilla Firefox 1.0.8");
  EXPECT_EQ(list[1].state, kIntegratedHere);  // found for the first name
  EXPECT_EQ(list[2].name, "SeaMonkey 2.0");
  EXPECT_EQ(list[2].state, 0u);
}

TEST_F(BrowserDetectionTest, EntriesWithoutAUsableProgramAreLeftOut) {
  PutExtensionSources();
  AddMozillaBrowser("Mozilla Thunderbird 2.0", "tb", "thunderbird");
  AddMozillaBrowser("Mozilla Thunderbird 1.5", "tb2", "THUNDERBIRD.EXE");
  AddMozillaBrowser("Mozilla Firefox 2.0", "gone", "firefox", false);
  AddMachineKey("[Software\\Mozilla\\Without bin]\n\"PathToExe\"=\"/bin/sh\"\n");
  AddMachineKey("[Software\\Mozilla\\Empty path\\bin]\n\"Other\"=\"x\"\n");
  const BrowserList list = DetectBrowsers();
  ASSERT_EQ(list.size(), 1u);
}

TEST_F(BrowserDetectionTest, FirefoxFromOneFiveIsFoundThroughTheUsersExtensionsKey) {
  PutExtensionSources();
  AddMozillaBrowser("Mozilla Firefox 1.5", "ff15");
  InstallFirefoxExtensionFor("/ANOTHER/copy");
  EXPECT_EQ(DetectBrowsers().at(1).state, kIntegratedElsewhere);
  InstallFirefoxExtensionFor(ModuleFileName());
  EXPECT_EQ(DetectBrowsers().at(1).state, kIntegratedHere);
  // The browser's folder is not written to, so even a folder nobody may write keeps bit 16
  // clear.
  std::filesystem::permissions(
      root_ + "/ff15", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  EXPECT_EQ(DetectBrowsers().at(1).state, kIntegratedHere);
}

TEST_F(BrowserDetectionTest, AnOlderBrowserThatCannotBeWrittenNeedsAdministrators) {
  PutExtensionSources();
  AddMozillaBrowser("Netscape Browser 8.1", "ns", "netscape");
  const std::string folder = AddMozillaBrowser("Mozilla Firefox 1.0", "ff");
  Put(folder + "chrome/ostrevan/ostrevanOverlay.js", OverlayNaming("/another/pelorin"));
  ReadOnly(root_ + "/ns");
  ReadOnly(folder);
  // The exit code carries a bit per browser found as expected.
  const int found = AsUnprivilegedUser([] {
    int bits = 0;
    for (const auto& browser : DetectBrowsers()) {
      if (browser.name == "Netscape Browser 8.1" && browser.state == kNoWriteAccess) bits |= 1;
      if (browser.name == "Mozilla Firefox 1.0" &&
          browser.state == (kIntegratedElsewhere | kNoWriteAccess)) {
        bits |= 2;
      }
    }
    return bits;
  });
  Writable(root_ + "/ns");
  Writable(folder);
  EXPECT_EQ(found, 3);
}

TEST_F(BrowserDetectionTest, TheWriteTestLeavesNoFileBehind) {
  // Without the extension's files the install is not offered.
  const std::string folder = AddMozillaBrowser("Netscape Browser 8.1", "ns", "netscape");
  EXPECT_EQ(DetectBrowsers().at(1).state, kFilesMissing);
  EXPECT_FALSE(FileExists(folder + "vornak-test.txt"));
  // A single missing file is enough.
  PutExtensionSources();
  std::filesystem::remove(program_ + "/mozilla/OstvExtension.dll");
  EXPECT_EQ(DetectBrowsers().at(1).state, kFilesMissing);
}

TEST_F(BrowserDetectionTest, InternetExplorerByItsAddonRegistrationAndMenus) {
  PutInternetExplorerFiles();
  // The helper-object key the browser loads the add-on from exists.
  AddMachineKey(
      "[Software\\Microsoft\\Windows\\CurrentVersion\\explorer\\Browser Helper "
      "Objects\\{F0BD2AEF-6A48-42DC-85CE-F4C335C59B5E}]\n");
  EXPECT_EQ(DetectBrowsers().at(0).state, 0u);
  // Registered from another folder: another copy's, whatever the menus say.
  Put(root_ + "/elsewhere/ZqHelper.dll", "x");
  RegisterAddonAt(root_ + "/elsewhere/ZqHelper.dll");
  EXPECT_EQ(DetectBrowsers().at(0).state & kStateMask, kIntegratedElsewhere);
  // Registered from here, through a path of its own: integrated once a menu entry is there.
  RegisterAddonAt(program_ + "/../program/ZqHelper.dll");
  EXPECT_EQ(DetectBrowsers().at(0).state & kStateMask, 0u);
  registry::CreateKey(RegistryRoot::CurrentUser,
                      "SOFTWARE\\Microsoft\\Internet Explorer\\MenuExt\\Fill form using Pelorin");
  EXPECT_EQ(DetectBrowsers().at(0).state & kStateMask, kIntegratedHere);
  // The file test is made only for a browser that is not integrated.
  std::filesystem::remove(program_ + "/GenPwd.htm");
  EXPECT_EQ(DetectBrowsers().at(0).state & kFilesMissing, 0u);
}

TEST_F(BrowserDetectionTest, TheMachinesRegistrationsThatCannotBeWrittenNeedAdministrators) {
  PutInternetExplorerFiles();
  AddMachineKey(
      "[Software\\Microsoft\\Windows\\CurrentVersion\\explorer\\Browser Helper Objects]\n");
  auto state = [this] {
    ReadOnly(system_ + "/machine.reg");
    if (FileExists(system_ + "/classes.reg")) ReadOnly(system_ + "/classes.reg");
    return AsUnprivilegedUser([] { return static_cast<int>(DetectBrowsers().at(0).state); });
  };
  // Not integrated: the helper objects' key cannot be written.
  EXPECT_EQ(state(), static_cast<int>(kNoWriteAccess));
  // Integrated by another copy: the class registration cannot be written.
  RegisterAddonAt(root_ + "/elsewhere/ZqHelper.dll");
  EXPECT_EQ(state(), static_cast<int>(kIntegratedElsewhere | kNoWriteAccess));
}

}  // namespace
}  // namespace pelorin::browsers
