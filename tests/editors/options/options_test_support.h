#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editors/editors_test_support.h"
#include "editors/options/options_dialog.h"
#include "gui/controls/button.h"
#include "gui/dialogs/modal_script.h"
#include "gui/forms/form.h"
#include "gui/services/integration_services.h"
#include "gui/services/service_registry.h"
#include "gui/services/shell_services.h"
#include "platform/settings/database_locations.h"
#include "platform/settings/policies.h"
#include "platform/settings/registry.h"
#include "platform/settings/settings_store.h"

namespace pelorin::testing {

// What the dialog did outside its own controls, in order: message boxes ("box: <text>"),
// calls of the shell and of the integration.
struct SideEffects {
  std::vector<std::string> events;
  void Add(std::string event) { events.push_back(std::move(event)); }
};

class FakeShell : public gui::ShellServices {
 public:
  explicit FakeShell(SideEffects& log) : log_(log) {}
  std::vector<TPwdBase*> DatabaseList() override { return databases; }
  void CloseAllDatabases() override { log_.Add("CloseAllDatabases"); }
  void ApplySettings() override { log_.Add("ApplySettings"); }
  std::string AdminIniFile() override { return admin_ini; }
  // Not owned: the test must keep these databases alive for as long as the code under test may ask
  // for the list.
  std::vector<TPwdBase*> databases;
  std::string admin_ini;

 private:
  SideEffects& log_;
};

class FakeIntegration : public gui::IntegrationServices {
 public:
  explicit FakeIntegration(SideEffects& log) : log_(log) {}
  std::vector<Browser> DetectBrowsers() override { return browsers; }
  void ApplyBrowserIntegration(const std::vector<Browser>& list, bool) override {
    // The states are joined without a separator, in list order: states 1 and 2 are logged as "12".
    std::string states;
    for (const Browser& b : list) states += std::to_string(b.state);
    log_.Add("ApplyBrowserIntegration " + states);
  }
  std::optional<std::string> AutorunEntry() override { return autorun; }
  void SetAutorun(int hook_mode, int check_mode, bool) override {
    log_.Add("SetAutorun " + std::to_string(hook_mode) + " " + std::to_string(check_mode));
  }
  uint8_t CallHookLibrary(bool, const std::string&, const std::string&) override {
    log_.Add("CallHookLibrary");
    return hook_result;
  }
  std::vector<Browser> browsers;
  // Unset and an empty string are different answers, so tests that need an entry with no text
  // assign "" explicitly.
  std::optional<std::string> autorun;
  // The default lets the hook call succeed; a test sets 0 to get the box saying that the hook
  // could not be installed.
  uint8_t hook_result = 1;

 private:
  SideEffects& log_;
};

// The Options dialog over the real settings store: the portable ini file beside the program in
// the test's folder, fakes for the shell and the integration.
class OptionsDialogTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so without this check the
    // setup would go on with folders that may not be ready.
    if (HasFatalFailure()) return;
    WriteFile(IniPath(), "");
    DatabaseFolders() = {{data_ + "/Bases", false}};
  }
  void TearDown() override {
    // The folder list outlives the fixture, so it is emptied here to keep one test's folders out
    // of the next.
    DatabaseFolders().clear();
    DialogTest::TearDown();
  }

  std::string IniPath() const { return program_ + "/pelorin.ini"; }
  void Ini(const std::string& content) { WriteFile(IniPath(), content); }
  // The default "<missing>" tells a key that was never written from one stored with an empty
  // value.
  std::string Stored(const std::string& key, const std::string& section = "") {
    SettingsGroup group(false);
    return AppSettings().ReadString(section, key, "<missing>");
  }
  static void Policy(const RegValue& value) {
    registry::SetValue(RegistryRoot::CurrentUser, kUserPolicyKey, value);
  }
  void HookLibraryBesideProgram() { WriteFile(program_ + "/RaDude.dll", ""); }

  // Built and shown (which loads it), as the options command does.
  std::unique_ptr<TOptionsDialog> Open(uint8_t start_page = 0) {
    auto d = ShowOptionsDialog(nullptr);
    d->StartPage = start_page;
    d->Form->Show();
    return d;
  }

  // Answers the next message box: notes its text and clicks `button`.
  void AnswerBox(const std::string& button, std::function<void()> also = {}) {
    // Must be queued before the action that opens the box, as the lambda runs only once the box is
    // up. It holds copies of `button` and `also`, and runs `also` before the click, so checks
    // there see the state while the dialog still waits for its answer.
    gui::QueueModalAnswer([this, button, also](gui::Form& f) {
      log.Add("box: " + f.FindChild("MsgText")->Text());
      if (also) also();
      EXPECT_TRUE(gui::ClickButton(f, button)) << button;
    });
  }

  // Declared before the fakes, which keep references to it. The slots come last and are therefore
  // destroyed first, while the fakes they point to still exist.
  SideEffects log;
  FakeShell shell{log};
  FakeIntegration integration{log};
  gui::ServiceSlot<gui::ShellServices> shell_slot{gui::Services().shell, &shell};
  gui::ServiceSlot<gui::IntegrationServices> integration_slot{gui::Services().integration,
                                                              &integration};
};

}  // namespace pelorin::testing
