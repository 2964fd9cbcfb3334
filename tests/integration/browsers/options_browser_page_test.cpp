// The options dialog's browser list over the real detection and installers: what it shows for
// the browsers of a test registry, and what OK installs from it.
#include <gtest/gtest.h>

#include "editors/options/options_dialog.h"
#include "gui/controls/button.h"
#include "gui/dialogs/modal_script.h"
#include "gui/forms/form.h"
#include "gui/services/service_registry.h"
#include "gui/services/shell_services.h"
#include "integration/browsers/browser_world.h"
#include "integration/integration_services_impl.h"
#include "platform/settings/database_locations.h"
#include "platform/settings/registry.h"

namespace pelorin::browsers {
namespace {

class OptionsBrowserPageTest : public testing::BrowserWorld {
 protected:
  void SetUp() override {
    BrowserWorld::SetUp();
    if (HasFatalFailure()) return;
    WriteFile(program_ + "/pelorin.ini", "");
    WriteFile(program_ + "/RaDude.dll", "");  // the hook library: the browser list is applied
    DatabaseFolders() = {{data_ + "/Bases", false}};
    PutExtensionSources();
    PutInternetExplorerFiles();
  }
  void TearDown() override {
    DatabaseFolders().clear();
    BrowserWorld::TearDown();
  }

  gui::ShellServices shell_;
  IntegrationServicesImpl integration_;
  gui::ServiceSlot<gui::ShellServices> shell_slot_{gui::Services().shell, &shell_};
  gui::ServiceSlot<gui::IntegrationServices> integration_slot_{gui::Services().integration,
                                                               &integration_};
};

TEST_F(OptionsBrowserPageTest, TheDetectedBrowsersAreListedAndOkInstallsTheTickedOnes) {
  AddMachineKey(
      "[Software\\Microsoft\\Windows\\CurrentVersion\\explorer\\Browser Helper "
      "Objects\\{F0BD2AEF-6A48-42DC-85CE-F4C335C59B5E}]\n");
  const std::string firefox = AddMozillaBrowser("Mozilla Firefox 1.0.7", "ff");
  const std::string netscape = AddMozillaBrowser("Netscape Browser 8.1", "ns", "netscape");
  Put(netscape + "chrome/ostrevan/ostrevanOverlay.js", OverlayNaming("/another/pelorin"));
  auto d = ShowOptionsDialog(nullptr);
  d->Form->Show();
  SelectOptionsPage(*d, OptionsPage::kBrowserMenus);
  Render(*d->Form, "options-browser-menus");
  ASSERT_EQ(d->BrowserChecks.size(), 3u);
  EXPECT_EQ(d->BrowserChecks[0]->Text(), "Internet Explorer");
  EXPECT_EQ(d->BrowserChecks[1]->Text(), "Mozilla Firefox 1.0.7");
  EXPECT_EQ(d->BrowserChecks[1]->State(), 0);
  EXPECT_EQ(d->BrowserChecks[2]->State(), 2);  // another copy's
  d->BrowserChecks[0]->SetState(1);
  d->BrowserChecks[1]->SetState(1);
  // Without the hook library's own module loaded, its install is refused: the box is answered.
  gui::QueueModalResult(1);
  SaveOptions(*d);
  EXPECT_EQ(d->Form->ModalResult(), gui::kModalOk);
  EXPECT_TRUE(FileExists(firefox + "chrome/ostrevan/ostrevanOverlay.js"));
  EXPECT_NE(ReadFile(firefox + "chrome/installed-chrome.txt").find("resource:/chrome/ostrevan/"),
            std::string::npos);
  EXPECT_TRUE(registry::KeyExists(
      RegistryRoot::CurrentUser,
      "SOFTWARE\\Microsoft\\Internet Explorer\\MenuExt\\Save form data to Pelorin"));
  EXPECT_EQ(PeerCalls(), "register\n");
  // The other copy's browser was left alone.
  EXPECT_EQ(ReadFile(netscape + "chrome/ostrevan/ostrevanOverlay.js"),
            OverlayNaming("/another/pelorin"));
}

}  // namespace
}  // namespace pelorin::browsers
