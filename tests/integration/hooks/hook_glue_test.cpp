// The hook glue over a peer hook library: loading and installing at start, the handed-over state
// that is left alone, removal and renewal, the error when the library refuses, the global kind,
// and the library looked for beside the program.
#include "integration/hooks/hook_glue.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "gui/dialogs/modal_script.h"
#include "gui/forms/form.h"
#include "platform/program/program_paths.h"
#include "support/answer_message_box.h"

namespace pelorin::hooks {
namespace {

namespace fs = std::filesystem;
using pelorin::testing::CloseMessageBoxWithOk;

// Each test drives a HookGlue against the peer library and then reads what the peer was asked to
// do from a log file. SetUp points the peer at a log in a fresh temporary directory, and TakeCalls
// returns and clears it, so every expectation covers just the calls since the previous one. A
// message box that no test has queued an answer for fails the test and is closed, instead of
// leaving the run waiting.
class HookGlueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/pelorin-hook-XXXXXX";
    // mkdtemp writes the final name over the X characters in place, so the pattern has to be a
    // writable array and not a pointer to a literal.
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    log_ = root_ + "/calls.log";
    ::setenv("PELORIN_HOOK_PEER_LOG", log_.c_str(), 1);
    ::unsetenv("PELORIN_HOOK_PEER_RESULT");
    previous_handler_ = gui::SetUnansweredModalHandler([](gui::Form& box) {
      ADD_FAILURE() << "unexpected box: " << box.Caption();
      box.SetModalResult(2);
    });
  }
  void TearDown() override {
    gui::SetUnansweredModalHandler(previous_handler_);
    gui::ClearModalAnswers();
    ::unsetenv("PELORIN_HOOK_PEER_LOG");
    ::unsetenv("PELORIN_HOOK_PEER_RESULT");
    fs::remove_all(root_);
  }

  // The peer's calls so far, one a line; emptied.
  std::string TakeCalls() {
    // With no call logged the file does not exist; the stream then yields nothing and the result
    // is an empty string, which tests use to prove that no entry was called.
    std::ifstream in(log_);
    std::stringstream calls;
    calls << in.rdbuf();
    fs::remove(log_);
    return calls.str();
  }

  std::string root_;
  std::string log_;
  gui::ModalAnswer previous_handler_;
};

TEST_F(HookGlueTest, AMissingLibraryIsSilentAndInstallsNothing) {
  HookGlue glue(root_ + "/missing/RaDude.dll");
  EXPECT_EQ(glue.StartHook(), 0);
  EXPECT_EQ(glue.HookState(), 0);
  EXPECT_FALSE(glue.LibraryLoaded());
  EXPECT_EQ(glue.CallHookLibrary(true, "Global", "x"), 0);
  glue.StopHook();
  glue.RestartHook();
  EXPECT_EQ(TakeCalls(), "");
}

TEST_F(HookGlueTest, TheOwnHookIsInstalledRenewedAndRemovedWithTheProgramPath) {
  HookGlue glue(PELORIN_HOOK_PEER);
  // Read once up front, because the renewal must hand over the same path as the first install.
  const std::string program = ProgramPath();
  EXPECT_EQ(glue.StartHook(), 1);
  EXPECT_EQ(glue.HookState(), 1);
  EXPECT_TRUE(glue.LibraryLoaded());
  EXPECT_EQ(TakeCalls(), "InstallHook " + program + "\n");
  glue.RestartHook();
  EXPECT_EQ(TakeCalls(), "UninstallHook\nInstallHook " + program + "\n");
  EXPECT_EQ(glue.HookState(), 1);
  glue.StopHook();
  EXPECT_EQ(TakeCalls(), "UninstallHook\n");
  EXPECT_EQ(glue.HookState(), 0);
  EXPECT_FALSE(glue.LibraryLoaded());
}

TEST_F(HookGlueTest, AHandedOverStateIsNeitherInstalledNorRemovedNorRenewed) {
  HookGlue glue(PELORIN_HOOK_PEER);
  // State 2 is set before the start, so StartHook finds it non-zero: it returns 2 and loads the
  // library but calls no entry in it. StopHook still brings the state back to 0.
  glue.SetHookState(2);
  EXPECT_EQ(glue.StartHook(), 2);
  EXPECT_TRUE(glue.LibraryLoaded());
  glue.RestartHook();
  EXPECT_EQ(glue.HookState(), 2);
  glue.StopHook();
  EXPECT_EQ(glue.HookState(), 0);
  EXPECT_EQ(TakeCalls(), "") << "no install and no uninstall for a state not our own";
}

TEST_F(HookGlueTest, AnInstallThatGivesNothingShowsTheErrorAndLetsTheLibraryGo) {
  ::setenv("PELORIN_HOOK_PEER_RESULT", "0", 1);
  HookGlue glue(PELORIN_HOOK_PEER);
  std::string shown;
  // The answer is queued before StartHook, because the box opens inside that call.
  CloseMessageBoxWithOk(&shown);
  EXPECT_EQ(glue.StartHook(), 0);
  EXPECT_EQ(shown, "Unable to install system hook.");
  EXPECT_EQ(glue.HookState(), 0);
  EXPECT_FALSE(glue.LibraryLoaded());
  // Stopping after the refused install must add no UninstallHook line, so the log below holds the
  // one install attempt.
  glue.StopHook();
  EXPECT_EQ(TakeCalls(), "InstallHook " + ProgramPath() + "\n");
}

TEST_F(HookGlueTest, TheGlobalKindIsCalledWithoutAStartedHookAndOddKindsCallNothing) {
  HookGlue glue(PELORIN_HOOK_PEER);
  ::setenv("PELORIN_HOOK_PEER_RESULT", "3", 1);
  // The peer answers 3 here, so the test sees the library's own number passed through and not just
  // a success flag. The peer's uninstall entry answers 1 whatever the variable holds.
  EXPECT_EQ(glue.CallHookLibrary(true, "Global", "/opt/pelorin/pelorin"), 3);
  EXPECT_EQ(glue.CallHookLibrary(false, "Global", ""), 1);
  EXPECT_FALSE(glue.LibraryLoaded()) << "loaded for the call only";
  for (const char* odd : {"Other", "../Global", "Glo bal"}) {
    EXPECT_EQ(glue.CallHookLibrary(true, odd, "x"), 0) << odd;
  }
  EXPECT_EQ(TakeCalls(), "InstallGlobalHook /opt/pelorin/pelorin\nUninstallGlobalHook\n");
}

TEST_F(HookGlueTest, TheLibraryIsLookedForBesideTheProgram) {
  // The module name outlives this test, so it is kept here and put back at the end.
  const std::string module = ModuleFileName();
  fs::create_directories(root_ + "/program");
  fs::copy_file(PELORIN_HOOK_PEER, root_ + "/program/RaDude.dll");
  SetModuleFileName(root_ + "/program/pelorin");
  // Taken after the module name is changed, since the install is expected to pass the path in
  // force at that time.
  const std::string program = ProgramPath();
  HookGlue glue;
  EXPECT_EQ(HookLibraryPath(), root_ + "/program/RaDude.dll");
  EXPECT_EQ(glue.StartHook(), 1);
  glue.StopHook();
  SetModuleFileName(module);
  EXPECT_EQ(TakeCalls(), "InstallHook " + program + "\nUninstallHook\n");
}

}  // namespace
}  // namespace pelorin::hooks
