// The termination signals end the run the normal way, also when they come during start-up.
#include "shell/startup/termination_signal.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <memory>

#include "gui/application/application.h"
#include "gui/application/timer.h"
#include "gui/forms/form.h"
#include "support/offscreen_test.h"

namespace pelorin::shell {
namespace {

class TerminationSignalTest : public testing::OffscreenTest {
 protected:
  // A loop that is not ended by the signal is ended by this timer with the code 99.
  void FailSafe() {
    form_ = gui::NewForm(nullptr, "Loop");
    gui::Timer* timer = gui::NewTimer(*form_, 10000);
    timer->OnTimer = [](gui::Timer&) { App().Terminate(99); };
    timer->SetEnabled(true);
  }
  std::unique_ptr<gui::Form> form_;
};

TEST_F(TerminationSignalTest, ASignalWhileTheLoopRunsEndsItWithZero) {
  FailSafe();
  TerminationSignalWatch watch;
  gui::Timer* ask = gui::NewTimer(*form_, 1);
  ask->OnTimer = [](gui::Timer& timer) {
    timer.SetEnabled(false);
    ::raise(SIGTERM);
  };
  ask->SetEnabled(true);
  EXPECT_EQ(App().Run(), 0);
}

// Start-up shows a message (its modal run handles the signal's wake-up) before the loop runs.
TEST_F(TerminationSignalTest, ASignalDuringStartUpEndsTheLoopAsSoonAsItRuns) {
  for (const int signal_number : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal_number);
    FailSafe();
    TerminationSignalWatch watch;
    ::raise(signal_number);
    // The wake-up is waiting in its pipe: handled by the first of these passes.
    for (int pass = 0; pass < 10; ++pass) App().ProcessMessages();
    EXPECT_TRUE(App().Terminated());
    EXPECT_EQ(App().Run(), 0);
  }
}

// The program's own answer to the signal (the window's close, which may keep it running).
TEST_F(TerminationSignalTest, AHandlerGivenDecidesWhatTheSignalDoes) {
  FailSafe();
  int asked = 0;
  TerminationSignalWatch watch([&asked] {
    if (++asked == 2) App().Terminate(7);
  });
  gui::Timer* ask = gui::NewTimer(*form_, 1);
  ask->OnTimer = [&asked](gui::Timer& timer) {
    // Once for each handling: the first leaves the loop running.
    if (asked == 0) ::raise(SIGTERM);
    if (asked == 1) {
      timer.SetEnabled(false);
      ::raise(SIGTERM);
    }
  };
  ask->SetEnabled(true);
  EXPECT_EQ(App().Run(), 7) << "the handler's own end";
  EXPECT_EQ(asked, 2);
}

TEST_F(TerminationSignalTest, TheHandlersBeforeTheWatchComeBackAfterIt) {
  struct sigaction before {};
  ::sigaction(SIGTERM, nullptr, &before);
  {
    TerminationSignalWatch watch;
    struct sigaction during {};
    ::sigaction(SIGTERM, nullptr, &during);
    EXPECT_NE(during.sa_handler, before.sa_handler);
  }
  struct sigaction after {};
  ::sigaction(SIGTERM, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

}  // namespace
}  // namespace pelorin::shell
