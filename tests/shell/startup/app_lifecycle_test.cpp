#include "shell/startup/app_lifecycle.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "crypto/exception.h"
#include "gui/dialogs/modal_script.h"
#include "gui/forms/form.h"
#include "platform/accounts/accounts.h"
#include "platform/instance/program_instance.h"
#include "shell/databases/restrictions.h"
#include "shell/startup/installer_options.h"
#include "shell/startup/instance_service.h"
#include "shell/startup/local_host.h"
#include "shell/startup/run_app.h"
#include "support/offscreen_test.h"

namespace pelorin::shell {
namespace {

// Records the steps in the order they run; a step named in `fail_at` throws.
class RecordingLifecycle : public AppLifecycle {
 public:
  std::vector<std::string> steps;
  std::string fail_at;

#define PELORIN_STEP(name)                                               \
  void name() override {                                                 \
    steps.push_back(#name);                                              \
    if (fail_at == #name) throw Exception("The step " #name " failed."); \
  }
  PELORIN_STEP(SetEngineCallbacks)
  PELORIN_STEP(SetDefaultProgramPath)
  PELORIN_STEP(MakeAppSettings)
  PELORIN_STEP(MakeTables)
  PELORIN_STEP(MakeAppImages)
  PELORIN_STEP(MakeFolderLists)
  PELORIN_STEP(LoadDatabaseFolders)
  PELORIN_STEP(SetBackupFolder)
  PELORIN_STEP(ApplyInterfaceFont)
  PELORIN_STEP(InstallLogClient)
  PELORIN_STEP(AllowAppMessages)
  PELORIN_STEP(SetSidToNameProc)
  PELORIN_STEP(ChooseLanguage)
  PELORIN_STEP(SetLocalHost)
  PELORIN_STEP(SeedRandom)
  PELORIN_STEP(SetReportsFolder)
  PELORIN_STEP(ApplyInstallerOptions)
  PELORIN_STEP(CleanUpAutorun)
  PELORIN_STEP(StartHook)
  PELORIN_STEP(CloseChangeNotifications)
  PELORIN_STEP(FreeSlowFolders)
  PELORIN_STEP(FreeAppImages)
  PELORIN_STEP(FreeDatabaseList)
  PELORIN_STEP(FreeAppSettings)
  PELORIN_STEP(FreeAppRegistry)
  PELORIN_STEP(FreeDatabaseFolders)
  PELORIN_STEP(FreeCryptAlgorithms)
  PELORIN_STEP(FreeAdminIni)
  PELORIN_STEP(FreeSidNameCache)
  PELORIN_STEP(ClearTextGlobals)
  PELORIN_STEP(FreeFileTypeIcons)
  PELORIN_STEP(FreeHelpFile)
  PELORIN_STEP(StopHook)
  PELORIN_STEP(FreeSmallAppIcon)
  PELORIN_STEP(FreeSharedPrinter)
  PELORIN_STEP(FreeLanguage)
  PELORIN_STEP(UninstallLogClient)
#undef PELORIN_STEP
};

using Steps = std::vector<std::string>;

const Steps kStartup = {
    // The globals, the engine's callbacks first.
    "SetEngineCallbacks", "SetDefaultProgramPath", "MakeAppSettings", "MakeTables", "MakeAppImages",
    "MakeFolderLists", "LoadDatabaseFolders", "SetBackupFolder", "ApplyInterfaceFont",
    // The rest of start-up; the hook last.
    "InstallLogClient", "AllowAppMessages", "SetSidToNameProc", "ChooseLanguage", "SetLocalHost",
    "SeedRandom", "SetReportsFolder", "ApplyInstallerOptions", "CleanUpAutorun", "StartHook"};

const Steps kShutdown = {
    // The notifications first, the databases before the settings store.
    "CloseChangeNotifications", "FreeSlowFolders", "FreeAppImages", "FreeDatabaseList",
    "FreeAppSettings", "FreeAppRegistry", "FreeDatabaseFolders", "FreeCryptAlgorithms",
    "FreeAdminIni", "FreeSidNameCache", "ClearTextGlobals", "FreeFileTypeIcons", "FreeHelpFile",
    // Then the hook, the icons, the printer, the language, the log client.
    "StopHook", "FreeSmallAppIcon", "FreeSharedPrinter", "FreeLanguage", "UninstallLogClient"};

class AppLifecycleTest : public testing::OffscreenTest {
 protected:
  void SetUp() override {
    OffscreenTest::SetUp();
    runtime_ = root_ + "/run";
    ASSERT_EQ(::mkdir(runtime_.c_str(), 0700), 0);
    ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
  }
  std::string runtime_;
};

TEST_F(AppLifecycleTest, StartupAndShutdownRunTheirStepsInOrder) {
  RecordingLifecycle steps;
  AppStartup(steps);
  EXPECT_EQ(steps.steps, kStartup);
  steps.steps.clear();
  AppShutdown(steps);
  EXPECT_EQ(steps.steps, kShutdown);
}

TEST_F(AppLifecycleTest, ALanguageErrorIsShownAndStartupGoesOn) {
  RecordingLifecycle steps;
  steps.fail_at = "ChooseLanguage";
  std::string shown;
  gui::QueueModalAnswer([&](gui::Form& box) {
    shown = box.Caption();
    box.SetModalResult(gui::kModalOk);
  });
  AppStartup(steps);
  EXPECT_EQ(shown, "Error");
  EXPECT_EQ(steps.steps, kStartup);
}

TEST_F(AppLifecycleTest, AnExceptionEscapingStartIsShownAndTheRunEndsWithoutShutdown) {
  RecordingLifecycle steps;
  steps.fail_at = "SetLocalHost";
  int boxes = 0;
  gui::QueueModalAnswer([&](gui::Form& box) {
    ++boxes;
    box.SetModalResult(gui::kModalOk);
  });
  const std::vector<std::string> parameters;
  RunApp(0, 0, parameters, steps);
  EXPECT_EQ(boxes, 1);
  ASSERT_FALSE(steps.steps.empty());
  EXPECT_EQ(steps.steps.back(), "SetLocalHost");
  // Nobody listens for a second instance afterwards.
  EXPECT_FALSE(InstanceLink::Find(AppInstanceSocketPath()).has_value());
}

TEST_F(AppLifecycleTest, CommandFourDoesNothingAtAll) {
  RecordingLifecycle steps;
  const std::vector<std::string> parameters;
  EXPECT_EQ(RunApp(4, 0, parameters, steps), 0);
  EXPECT_TRUE(steps.steps.empty());
}

TEST_F(AppLifecycleTest, ServiceCommandsRunBetweenStartupAndShutdownWithoutAWindow) {
  RecordingLifecycle steps;
  const std::vector<std::string> parameters;
  EXPECT_EQ(RunApp(2, 7, parameters, steps), 0);
  Steps expected = kStartup;
  expected.insert(expected.end(), kShutdown.begin(), kShutdown.end());
  EXPECT_EQ(steps.steps, expected);
  EXPECT_TRUE(gui::Application::Forms().empty());
}

TEST_F(AppLifecycleTest, ActiveSyncRequestWithoutARunningInstanceEndsSilently) {
  RecordingLifecycle steps;
  const std::vector<std::string> parameters = {"/activesync:stop"};
  EXPECT_EQ(RunApp(0, 0, parameters, steps), -1);
  EXPECT_TRUE(gui::Application::Forms().empty());
}

TEST(AutorunCleanUp, DeletesOnlyAQuotedPathWithoutSwitch) {
  EXPECT_TRUE(IsStaleAutorunValue("\"/opt/pelorin/pelorin\""));
  EXPECT_TRUE(IsStaleAutorunValue("\"/opt/pelorin/pelorin\"   "));
  EXPECT_TRUE(IsStaleAutorunValue("\"/opt/pelorin/pelorin\" hook"));
  EXPECT_FALSE(IsStaleAutorunValue("\"/opt/pelorin/pelorin\" /hook"));
  EXPECT_FALSE(IsStaleAutorunValue("/opt/pelorin/pelorin"));
  EXPECT_FALSE(IsStaleAutorunValue("\"never closed"));
  EXPECT_FALSE(IsStaleAutorunValue(""));
}

// Runs `body` in a child process with a host name of its own ("PC1.example.com"); the child's
// exit status (`body`'s result), or 77 when the system gives it no host name of its own.
int OnHostPc1(const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    if (::unshare(CLONE_NEWUSER | CLONE_NEWUTS) != 0 && ::unshare(CLONE_NEWUTS) != 0) ::_exit(77);
    static constexpr char kHost[] = "PC1.example.com";
    if (::sethostname(kHost, sizeof kHost - 1) != 0) ::_exit(77);
    ::_exit(body());
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// On a host named with its domain, the computer's one name is the short host name, in any case:
// the administrator's exempt list naming it so exempts it (as the options dialog tells), and the
// accounts' domain is the same name. Run in a namespace of its own with such a host name.
TEST(LocalHost, TheComputerIsNamedByItsShortHostName) {
  const int status = OnHostPc1([] {
    TRestrictionInputs in;
    in.admin = TRestrictionInputs::AdminFile{};
    in.admin->AdminComps = "other, pc1";
    in.admin->DisableRestore = true;
    in.computer = ComputerName();
    int failed = 0;
    if (in.computer != "PC1") failed |= 1;
    if (LocalAccountDomain() != in.computer) failed |= 2;
    if (ComputeRestrictions(in).RestoreDisabled) failed |= 4;
    return failed;
  });
  if (status == 77) GTEST_SKIP() << "no host name of its own for the test";
  EXPECT_EQ(status, 0) << "1: not the short name, 2: another domain, 4: restricted";
}

// An administrator may name the computer by its whole host name too: the list exempts it then,
// in any case, and a name of another domain does not.
TEST(LocalHost, TheWholeHostNameNamesTheComputerToo) {
  const int status = OnHostPc1([] {
    struct Row {
      const char* list;
      bool restricted;
    };
    const Row rows[] = {
        {"other, pc1.EXAMPLE.com", false},
        {" PC1.example.com ", false},
        {"pc1.example.org", true},
        {"example.com", true},
    };
    int failed = 0;
    int bit = 1;
    for (const Row& row : rows) {
      TRestrictionInputs in;
      in.admin = TRestrictionInputs::AdminFile{};
      in.admin->AdminComps = row.list;
      in.admin->DisableRestore = true;
      in.computer = ComputerName();
      in.host_name = LocalHostName();
      if (ComputeRestrictions(in).RestoreDisabled != row.restricted) failed |= bit;
      bit <<= 1;
    }
    return failed;
  });
  if (status == 77) GTEST_SKIP() << "no host name of its own for the test";
  EXPECT_EQ(status, 0) << "the bit of each row that came out wrong";
}

TEST(LocalHost, TheAddressIsNeverALoopbackOne) {
  const std::string address = GetLocalIpAddress();
  EXPECT_NE(address.rfind("127.", 0), 0u) << address;
  EXPECT_FALSE(ComputerName().empty());
}

}  // namespace
}  // namespace pelorin::shell
