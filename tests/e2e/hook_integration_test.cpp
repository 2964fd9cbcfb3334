// What a user sees of the browser-side hook glue on the real program: a hook library beside a
// copy of the program is installed at start and removed at the end; one that refuses shows
// "Unable to install system hook." and the program goes on; a running fingerprint agent gives
// the password dialog its own layout.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "e2e/e2e_session.h"
#include "e2e/e2e_vault.h"

namespace pelorin::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kPassword = "e2e password";

class HookIntegrationE2eTest : public E2eTest {
 protected:
  void SetUp() override {
    E2eTest::SetUp();
    if (IsSkipped()) return;
    // The program's named objects apart from any other run's.
    environment_["PELORIN_OBJECT_NAMESPACE"] = "e2e" + std::to_string(::getpid());
    log_ = root_ + "/hook-calls.log";
    environment_["PELORIN_HOOK_PEER_LOG"] = log_;
  }
  void TearDown() override {
    if (agent_ > 0) {
      ::kill(agent_, SIGKILL);
      ::waitpid(agent_, nullptr, 0);
    }
    E2eTest::TearDown();
  }

  // A copy of the program (linked, not copied: the same file system) in a folder of its own,
  // with the peer hook library beside it; the copy's file name.
  std::string ProgramWithHookLibrary() {
    const fs::path folder = root_ + "/program";
    fs::create_directories(folder);
    const fs::path binary = PELORIN_BINARY;
    for (const char* name : {"pelorin", "pelorin.bin"}) {
      const fs::path from = binary.parent_path() / name;
      std::error_code linked;
      fs::create_hard_link(from, folder / name, linked);
      if (linked) fs::copy_file(from, folder / name);
    }
    fs::create_directory_symlink(binary.parent_path() / "Reports", folder / "Reports");
    fs::copy_file(PELORIN_HOOK_PEER, folder / "RaDude.dll");
    return (folder / "pelorin").string();
  }

  ProgramRun& StartCopy(const std::string& program) { return StartProgram(program); }

  std::string Calls() const {
    std::ifstream in(log_);
    std::stringstream calls;
    calls << in.rdbuf();
    return calls.str();
  }

  // Starts the fingerprint agent of the test's namespace: a process whose executable (a copy of
  // sleep) is named "<namespace>-DPAgnt.exe", which the program looks for under that name
  // while an agent of another scenario that runs beside this one is not its own.
  void StartFingerprintAgent() {
    const fs::path agent =
        root_ + "/agent/" + environment_["PELORIN_OBJECT_NAMESPACE"] + "-DPAgnt.exe";
    fs::create_directories(agent.parent_path());
    fs::copy_file("/bin/sleep", agent);
    std::string path = agent.string();
    char seconds[] = "120";
    char* arguments[] = {path.data(), seconds, nullptr};
    ASSERT_EQ(::posix_spawn(&agent_, path.c_str(), nullptr, nullptr, arguments, environ), 0);
  }

  // The place of the password box of the open password dialog, once the dialog shows it.
  Place PasswordBox(ProgramRun& run) {
    const std::string report = WaitForState(
        run,
        [](const std::string& r) {
          return HasLine(r, {"window \"Enter password\"", " active"}) &&
                 HasLine(r, {"edit <hidden>", "name=PasswordEdit", " at="});
        },
        "the password dialog does not show its password box");
    return PlaceOf(LineWith(report, {"edit <hidden>", "name=PasswordEdit"}));
  }

  // Opens the database's password dialog, without and then with the fingerprint agent running:
  // with the agent, the password box starts under the label's left edge and is wider.
  void PasswordDialogWithoutAndWithAgent(const std::string& suffix) {
    WriteVault(root_ + "/data/pelorin/Bases/RJV1.dat", kPassword);
    ProgramRun* run = nullptr;
    const std::string main = StartMainWindow(run);
    ASSERT_FALSE(main.empty());
    std::string dialog = KeysUntilWindow(main, "Right", "Enter password");
    ASSERT_FALSE(dialog.empty()) << run->ErrorOutput();
    const Place plain = PasswordBox(*run);
    Screenshot("hook_password_without_agent" + suffix);
    SendKeys(dialog, "Escape");
    ASSERT_TRUE(WaitWindowGone("Enter password"));

    StartFingerprintAgent();
    dialog = KeysUntilWindow(main, "Right", "Enter password");
    ASSERT_FALSE(dialog.empty()) << run->ErrorOutput();
    const Place with_agent = PasswordBox(*run);
    Screenshot("hook_password_with_agent" + suffix);
    EXPECT_LT(with_agent.x, plain.x);
    EXPECT_GT(with_agent.width, plain.width);
    SendKeys(dialog, Typed(kPassword) + "Return");
    EXPECT_TRUE(WaitWindowGone("Enter password"));
    EndsCleanly(*run);
  }

  std::string log_;
  pid_t agent_ = -1;
};

TEST_F(HookIntegrationE2eTest, AHookLibraryBesideTheProgramIsInstalledAtStartAndRemovedAtTheEnd) {
  const std::string program = ProgramWithHookLibrary();
  ProgramRun& run = StartCopy(program);
  const std::string main = WaitForWindow("Pelorin");
  ASSERT_FALSE(main.empty()) << run.ErrorOutput();
  EXPECT_TRUE(WaitFor([&] { return Calls().find("InstallHook ") != std::string::npos; }, 10s));
  const std::string installed = Calls();
  EXPECT_EQ(installed.rfind("InstallHook " + root_ + "/program/", 0), 0u) << installed;
  SettledScreenshot("hook_installed_main_window");
  EndsCleanly(run);
  EXPECT_EQ(Calls(), installed + "UninstallHook\n");
}

TEST_F(HookIntegrationE2eTest, AHookLibraryThatRefusesIsReportedAndTheProgramGoesOn) {
  environment_["PELORIN_HOOK_PEER_RESULT"] = "0";
  const std::string program = ProgramWithHookLibrary();
  ProgramRun& run = StartCopy(program);
  const std::string box = WaitForWindow("Error");
  ASSERT_FALSE(box.empty()) << run.ErrorOutput();
  SettledScreenshot("hook_refused_error_box");
  EXPECT_EQ(BoxText(box), "Unable to install system hook.");
  SendKeys(box, "Return");
  EXPECT_TRUE(WaitWindowGone("Error"));
  EXPECT_FALSE(WaitForWindow("Pelorin").empty()) << run.ErrorOutput();
  EndsCleanly(run);
  EXPECT_EQ(Calls().find("UninstallHook"), std::string::npos) << "nothing was installed";
}

// Asked to end (SIGTERM, as the session does) while start-up's message waits for its answer,
// the program closes the message and ends the normal way.
TEST_F(HookIntegrationE2eTest, AskedToEndWhileTheStartUpMessageShowsTheProgramEndsCleanly) {
  environment_["PELORIN_HOOK_PEER_RESULT"] = "0";
  ProgramRun& run = StartCopy(ProgramWithHookLibrary());
  const std::string box = WaitForWindow("Error");
  ASSERT_FALSE(box.empty()) << run.ErrorOutput();
  EndsCleanly(run);
  EXPECT_EQ(Calls().find("UninstallHook"), std::string::npos) << "nothing was installed";
}

TEST_F(HookIntegrationE2eTest, TheErrorBoxAtOneAndAHalfTimesTheSize) {
  environment_["QT_SCALE_FACTOR"] = "1.5";
  environment_["PELORIN_HOOK_PEER_RESULT"] = "0";
  ProgramRun& run = StartCopy(ProgramWithHookLibrary());
  const std::string box = WaitForWindow("Error");
  ASSERT_FALSE(box.empty()) << run.ErrorOutput();
  SettledScreenshot("hook_refused_error_box_1.5x");
  SendKeys(box, "Return");
  EXPECT_FALSE(WaitForWindow("Pelorin").empty()) << run.ErrorOutput();
  EndsCleanly(run);
}

class FingerprintAgentE2eTest : public HookIntegrationE2eTest {};

TEST_F(FingerprintAgentE2eTest, ARunningAgentGivesThePasswordDialogItsOwnLayout) {
  PasswordDialogWithoutAndWithAgent("");
}

TEST_F(FingerprintAgentE2eTest, ThePasswordDialogsLayoutsAtOneAndAHalfTimesTheSize) {
  environment_["QT_SCALE_FACTOR"] = "1.5";
  PasswordDialogWithoutAndWithAgent("_1.5x");
}

}  // namespace
}  // namespace pelorin::e2e
