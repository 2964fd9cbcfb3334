// The foreground hand-over with a hooked browser process, over a scripted hook side.
#include "shell/loop/foreground_handover.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "gui/dialogs/modal_script.h"
#include "gui/services/service_registry.h"
#include "platform/text_time/clock.h"
#include "shell/mainwindow/applet.h"
#include "shell/program/shell_state.h"
#include "support/offscreen_test.h"

namespace pelorin::shell {
namespace {

// The event's state outlives the event (the hand-over closes it before returning).
struct FakeEvent : ActivationEvent {
  explicit FakeEvent(std::shared_ptr<bool> state) : set(*state), keep(std::move(state)) {}
  bool& set;
  std::shared_ptr<bool> keep;
  // Ticks after which the other side flips the state (as the hook does), never when 0.
  int flip_after_polls = 0;
  int polls = 0;
  void Set() override { set = true; }
  void Reset() override { set = false; }
  bool IsSet() override {
    if (flip_after_polls != 0 && ++polls == flip_after_polls) set = !set;
    return set;
  }
};

class FakePort : public HandoverPort {
 public:
  std::optional<uint32_t> counter;  // nothing: no shared memory
  bool event_exists = false;
  std::shared_ptr<bool> last_set;
  int flip_after_polls = 0;
  uint32_t message = 0xC123;
  struct Posted {
    intptr_t window;
    uint32_t msg;
    intptr_t wparam, lparam;
  };
  std::vector<Posted> posted;
  int created = 0;

  std::optional<uint32_t> ExchangeActivationCounter() override {
    if (!counter) return std::nullopt;
    const uint32_t old = *counter;
    counter = old + 1;
    return old;
  }
  std::unique_ptr<ActivationEvent> OpenActivateEvent() override {
    return event_exists ? MakeEvent() : nullptr;
  }
  std::unique_ptr<ActivationEvent> CreateActivateEvent() override {
    ++created;
    return MakeEvent();
  }
  uint32_t RegisterHookActionMessage() override { return message; }
  void PostToWindow(intptr_t window, uint32_t msg, intptr_t wparam, intptr_t lparam) override {
    posted.push_back({window, msg, wparam, lparam});
  }

 private:
  std::unique_ptr<ActivationEvent> MakeEvent() {
    last_set = std::make_shared<bool>(false);
    auto event = std::make_unique<FakeEvent>(last_set);
    event->flip_after_polls = flip_after_polls;
    return event;
  }
};

class HandoverTest : public testing::OffscreenTest {
 protected:
  // Whatever a test leaves in the shell's state is put back.
  gui::StateScope<ShellState> state_{ShellRunState()};
  void SetUp() override {
    OffscreenTest::SetUp();
    SetHandoverPort(&port_);
    ShellRunState().HookActionMessage = 0;
    ShellRunState().HookTargetWindow = 0;
  }
  void TearDown() override {
    SetHandoverPort(nullptr);
    OffscreenTest::TearDown();
  }
  FakePort port_;
  ManualClock clock_{1000};
  ScopedClockOverride clock_override_{clock_};
};

TEST_F(HandoverTest, WithoutSharedMemoryNothingHappens) {
  ActivateAppHandshake(0);
  EXPECT_EQ(port_.created, 0);
  EXPECT_TRUE(port_.posted.empty());
  EXPECT_EQ(clock_.SleptMilliseconds(), 0u);
}

TEST_F(HandoverTest, CounterZeroSetsTheExistingEventAndWaitsForItsReset) {
  port_.counter = 0;
  ActivateAppHandshake(0);  // no event there: nothing is waited for
  EXPECT_EQ(clock_.SleptMilliseconds(), 0u);
  EXPECT_EQ(port_.counter, 1u);

  port_.counter = 0;
  port_.event_exists = true;
  port_.flip_after_polls = 4;  // the hook resets the event on the fourth look
  ActivateAppHandshake(0);
  EXPECT_FALSE(*port_.last_set);
  EXPECT_EQ(clock_.SleptMilliseconds(), 3u * 10 + 10);  // three polls, then the closing pause
  EXPECT_TRUE(port_.posted.empty());
}

TEST_F(HandoverTest, CounterNotZeroPostsTheActivationToTheBrowserWindow) {
  port_.counter = 5;
  ActivateAppHandshake(0);  // no browser window: only the counter moves
  EXPECT_EQ(port_.counter, 6u);
  EXPECT_EQ(port_.created, 0);
  EXPECT_TRUE(port_.posted.empty());

  ShellRunState().HookTargetWindow = 0x4242;
  port_.flip_after_polls = 2;  // the hook sets the event soon
  ActivateAppHandshake(0x99);
  ASSERT_EQ(port_.posted.size(), 1u);
  EXPECT_EQ(port_.posted[0].window, 0x4242);
  EXPECT_EQ(port_.posted[0].msg, 0xC123u);
  EXPECT_EQ(port_.posted[0].wparam, HA_ACTIVATE);
  EXPECT_EQ(port_.posted[0].lparam, 0x99);
  EXPECT_EQ(ShellRunState().HookActionMessage, 0xC123u);
  EXPECT_TRUE(*port_.last_set);
}

TEST_F(HandoverTest, WaitsEndAfterThreeSecondsWhateverTheOtherSideDoes) {
  port_.counter = 0;
  port_.event_exists = true;  // nobody ever resets it
  ActivateAppHandshake(0);
  const uint64_t slept = clock_.SleptMilliseconds();
  EXPECT_GE(slept, 3000u);
  EXPECT_LE(slept, 3030u);
}

TEST_F(HandoverTest, AWindowMakesTheApplicationWindowVisible) {
  TApplet applet;
  SetApplet(&applet);
  ActivateAppHandshake(0);
  EXPECT_FALSE(applet.Visible());
  ActivateAppHandshake(0x10);
  EXPECT_TRUE(applet.Visible());
  SetApplet(nullptr);
}

TEST_F(HandoverTest, AFailedRegistrationIsShownAndTriedAgain) {
  port_.message = 0;
  gui::QueueModalResult(1);
  EXPECT_EQ(GetHookActionMessage(), 0u);
  port_.message = 0xC200;
  EXPECT_EQ(GetHookActionMessage(), 0xC200u);
  port_.message = 0xC300;
  EXPECT_EQ(GetHookActionMessage(), 0xC200u) << "kept for the run";
}

}  // namespace
}  // namespace pelorin::shell
