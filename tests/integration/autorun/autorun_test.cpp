/*
 * Checks how the start-up choices and the browser integration reach the system, with a recording
 * services object in place of the real hook and installer. SetAutorun turns its two modes into a
 * command line kept in the Run value and mirrored in the desktop's autostart entry, and calls the
 * hook functions in a fixed order. The browser functions take the detected list, change its states
 * and hand it to ApplyBrowserIntegration. The fixture points the configuration folder and the
 * program path at test values first, as the expected texts are built from them.
 */
#include "integration/autorun/autorun.h"

#include <gtest/gtest.h>

#include "gui/dialogs/modal_script.h"
#include "integration/autorun/xdg_autostart.h"
#include "integration/integration_services_impl.h"
#include "platform/program/program_paths.h"
#include "platform/settings/registry.h"
#include "support/folder_test.h"

namespace pelorin::autorun {
namespace {

// Records the hook calls and the lists handed to the installer.
class RecordingServices : public gui::IntegrationServices {
 public:
  uint8_t StartHook() override {
    calls.push_back("StartHook");
    return 1;
  }
  void StopHook() override { calls.push_back("StopHook"); }
  uint8_t CallHookLibrary(bool install, const std::string& kind,
                          const std::string& parameter) override {
    calls.push_back(std::string(install ? "install " : "uninstall ") + kind + " " + parameter);
    return 1;
  }
  std::vector<Browser> DetectBrowsers() override {
    // Thrown before any list is returned, so the caller has nothing to apply.
    if (detection_fails) throw Exception("cannot read the overlay");
    return detected;
  }
  void ApplyBrowserIntegration(const std::vector<Browser>& list, bool ignore) override {
    // Holds for every caller in these tests: each passes true here.
    EXPECT_TRUE(ignore);
    std::string states;
    // One text per call, with a space after each state: 2, 17 and 8 become "2 17 8 ".
    for (const Browser& b : list) states += std::to_string(b.state) + " ";
    applied.push_back(states);
  }

  std::vector<std::string> calls;
  bool detection_fails = false;
  std::vector<Browser> detected;
  std::vector<std::string> applied;
};

class AutorunTest : public testing::FolderTest {
 protected:
  void SetUp() override {
    FolderTest::SetUp();
    // A fatal failure in the base only leaves the base's SetUp, so without this check the rest
    // would run on a half-made folder.
    if (HasFatalFailure()) return;
    ::setenv("XDG_CONFIG_HOME", (root_ + "/xdg").c_str(), 1);
    // The space in the path makes missing quotes show up in the command line.
    SetProgramPath("/opt/My Tools/pelorin");
  }
  // The environment belongs to the whole process, so the variable must not outlive the test's
  // folder.
  void TearDown() override {
    ::unsetenv("XDG_CONFIG_HOME");
    FolderTest::TearDown();
  }
  // Reads the registry directly, so that AutorunEntry is compared with what is stored; no value
  // gives nullopt.
  static std::optional<std::string> RunValue() {
    const auto value = registry::QueryValue(RegistryRoot::CurrentUser, kRunKey, kRunValue);
    return value ? std::optional<std::string>(value->text) : std::nullopt;
  }
  RecordingServices services_;
};

// Hook mode 1 installs the hook and adds /hook, 0 uninstalls it, and 2 makes no hook call; a check
// mode of 1 adds /check. With neither switch the value is removed. StopHook comes before the
// install and StartHook after the uninstall, and the row with keep_local set has no StartHook.
TEST_F(AutorunTest, TheValueAndTheHookFollowTheChoices) {
  const std::string hook = "Global /opt/My Tools/pelorin";
  const struct {
    int hook_mode, check_mode;
    bool keep_local;
    std::optional<std::string> value;
    std::vector<std::string> calls;
  } cases[] = {
      {1, 1, false, "\"/opt/My Tools/pelorin\" /hook /check", {"StopHook", "install " + hook}},
      {2, 1, false, "\"/opt/My Tools/pelorin\" /check", {}},
      {1, 0, false, "\"/opt/My Tools/pelorin\" /hook", {"StopHook", "install " + hook}},
      {0, 0, false, std::nullopt, {"uninstall " + hook, "StartHook"}},
      {0, 1, true, "\"/opt/My Tools/pelorin\" /check", {"uninstall " + hook}},
      {2, 0, false, std::nullopt, {}},
  };
  // The rows share one registry and run in order: the fourth must remove the value the third
  // wrote, and the sixth the one from the fifth.
  for (const auto& c : cases) {
    services_.calls.clear();
    SetAutorun(services_, c.hook_mode, c.check_mode, c.keep_local);
    const std::string label = std::to_string(c.hook_mode) + " " + std::to_string(c.check_mode);
    EXPECT_EQ(RunValue(), c.value) << label;
    EXPECT_EQ(services_.calls, c.calls) << label;
    // Once the first row has created the key, a missing value reads as an empty text and not as
    // nullopt.
    EXPECT_EQ(AutorunEntry(), c.value.value_or("")) << label;
    // The desktop's autostart entry is there exactly while the value is.
    EXPECT_EQ(FileExists(AutostartFile()), c.value.has_value()) << label;
  }
}

// The path is escaped twice, for the quoted argument and again for the desktop file's string: a
// quote or dollar sign gets two backslashes in front, one backslash becomes four, and a percent
// sign is doubled.
TEST_F(AutorunTest, TheAutostartEntryStartsTheProgramWithItsSwitches) {
  SetAutorun(services_, 1, 1, false);
  EXPECT_EQ(AutostartFile(), root_ + "/xdg/autostart/pelorin.desktop");
  const std::string entry = ReadFile(AutostartFile());
  // The line breaks on both sides make this match the whole Exec line, with nothing before or
  // after the command.
  EXPECT_NE(entry.find("\nExec=\"/opt/My Tools/pelorin\" /hook /check\n"), std::string::npos)
      << entry;
  EXPECT_EQ(entry.rfind("[Desktop Entry]\n", 0), 0u);
  // Characters the command line treats specially are escaped; control characters cannot be
  // held at all.
  EXPECT_EQ(AutostartCommand("/a\"b$c\\d%e", " /check"), "\"/a\\\\\"b\\\\$c\\\\\\\\d%%e\" /check");
  EXPECT_FALSE(AutostartCommand("/a\nb", "").has_value());
}

// Tells three cases apart: no key gives nullopt, a key without the value gives an empty text, and
// so does a value that holds an integer instead of text.
TEST_F(AutorunTest, WithoutTheRunKeyThereIsNoEntry) {
  EXPECT_FALSE(AutorunEntry().has_value());
  registry::CreateKey(RegistryRoot::CurrentUser, kRunKey);
  EXPECT_EQ(AutorunEntry(), "");
  registry::SetValue(RegistryRoot::CurrentUser, kRunKey, RegValue::Integer(kRunValue, 5));
  EXPECT_EQ(AutorunEntry(), "");
}

// Whatever was detected, each state becomes 0 for false and 1 for true; 2, 17 and 8 leave no
// trace.
TEST_F(AutorunTest, InstallingReplacesEveryDetectedState) {
  services_.detected = {{"Internet Explorer", 2}, {"Mozilla Firefox 2.0", 17}, {"B", 8}};
  InstallBrowserIntegration(services_, false);
  InstallBrowserIntegration(services_, true);
  EXPECT_EQ(services_.applied, (std::vector<std::string>{"0 0 0 ", "1 1 1 "}));
}

// Two passes are applied: the entry with state 1 is first set to 0 and then back to 1, while the
// others go through both unchanged. 17 is 16 + 1 and still stays as it is, so having the lowest
// bit set is not enough to be renewed.
TEST_F(AutorunTest, UpdatingRenewsThisCopysIntegrationAndLeavesAnotherCopysAlone) {
  services_.detected = {{"Internet Explorer", 2}, {"A", 1}, {"B", 17}, {"C", 0}, {"D", 8}};
  UpdateBrowserIntegration(services_);
  EXPECT_EQ(services_.applied, (std::vector<std::string>{"2 0 17 0 8 ", "2 1 17 0 8 "}));
}

TEST_F(AutorunTest, AFailedDetectionIsShownAndChangesNothing) {
  services_.detection_fails = true;
  // One answer for each of the two failing calls; the count of 0 below proves that both were used
  // up.
  gui::QueueModalResult(1);
  gui::QueueModalResult(1);
  InstallBrowserIntegration(services_, true);
  UpdateBrowserIntegration(services_);
  EXPECT_EQ(gui::PendingModalAnswers(), 0u);  // one box each
  EXPECT_TRUE(services_.applied.empty());
}

// The program's services object hands the hook calls to its own hook glue, whichever
// implementation that is.
TEST_F(AutorunTest, TheServicesObjectSwitchesItsOwnHook) {
  // Derives from the real implementation and replaces just the hook calls this case reaches; mode
  // 1 stops the local hook and installs the global one, so StartHook needs no override.
  class HookGlue : public IntegrationServicesImpl {
   public:
    void StopHook() override { calls.push_back("StopHook"); }
    uint8_t CallHookLibrary(bool install, const std::string& kind, const std::string&) override {
      calls.push_back((install ? "install " : "uninstall ") + kind);
      return 1;
    }
    std::vector<std::string> calls;
  } glue;
  glue.SetAutorun(1, 0, false);
  EXPECT_EQ(glue.calls, (std::vector<std::string>{"StopHook", "install Global"}));
  EXPECT_EQ(glue.AutorunEntry(), "\"/opt/My Tools/pelorin\" /hook");
}

}  // namespace
}  // namespace pelorin::autorun
