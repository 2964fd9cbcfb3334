// The foreground hand-over over the system's objects: the hook's activation counter, the named
// activation event and a post to the browser window's inbox, as a browser-side peer sees them.
#include "shell/loop/system_handover_port.h"

#include <gtest/gtest.h>

#include <array>

#include "gui/services/integration_services.h"
#include "gui/services/service_registry.h"
#include "platform/instance/foreign_window_message.h"
#include "platform/instance/registered_message.h"
#include "platform/shared_objects/named_event.h"
#include "platform/text_time/clock.h"
#include "shell/program/shell_state.h"
#include "support/shared_objects_test.h"

namespace pelorin::shell {
namespace {

// The hook's shared data as the hook side would have made it.
class HookWithSharedData : public gui::IntegrationServices {
 public:
  std::array<uint8_t, kHookSharedDataSize> bytes{};
  bool exists = true;

  class View : public HookSharedData {
   public:
    explicit View(std::span<uint8_t> bytes) : bytes_(bytes) {}
    std::span<uint8_t> Bytes() override { return bytes_; }

   private:
    std::span<uint8_t> bytes_;
  };
  std::unique_ptr<HookSharedData> OpenHookSharedData(bool) override {
    if (!exists) return nullptr;
    return std::make_unique<View>(bytes);
  }
};

class SystemHandoverPortTest : public ::testing::Test {
 protected:
  testing::ScopedSharedObjects objects_;
  HookWithSharedData hook_;
  gui::ServiceSlot<gui::IntegrationServices> slot_{gui::Services().integration, &hook_};
  SystemHandoverPort port_;
  HandoverPortScope scope_{&port_};
};

TEST_F(SystemHandoverPortTest, TheCounterIsTakenAndStoredOneHigherInTheHooksByteOrder) {
  constexpr size_t at = gui::IntegrationServices::kActivationCounterOffset;
  hook_.bytes[at] = 0xff;
  hook_.bytes[at + 1] = 0x01;
  EXPECT_EQ(port_.ExchangeActivationCounter(), std::optional<uint32_t>(0x1ff));
  EXPECT_EQ(hook_.bytes[at], 0x00);
  EXPECT_EQ(hook_.bytes[at + 1], 0x02);
  EXPECT_EQ(port_.ExchangeActivationCounter(), std::optional<uint32_t>(0x200));
  hook_.exists = false;
  EXPECT_EQ(port_.ExchangeActivationCounter(), std::nullopt);
}

TEST_F(SystemHandoverPortTest, AHookedBrowserIsAskedToTakeTheForegroundAndAnswersThroughTheEvent) {
  ManualClock clock;
  ScopedClockOverride clock_scope(clock);
  constexpr uint32_t kBrowserWindow = 0x00421337;
  auto inbox = ForeignMessageInbox::Listen(ForeignTarget::kWindow, kBrowserWindow);
  // The counter is not 0: the hook side waits for the program's post.
  hook_.bytes[gui::IntegrationServices::kActivationCounterOffset] = 1;
  const uint32_t slept_before = static_cast<uint32_t>(clock.SleptMilliseconds());
  {
    gui::StateScope<intptr_t> target(ShellRunState().HookTargetWindow);
    ShellRunState().HookTargetWindow = kBrowserWindow;
    ActivateAppHandshake(0);
  }
  const std::optional<ForeignMessage> message = inbox->Receive(1000);
  ASSERT_TRUE(message.has_value());
  EXPECT_EQ(message->message, RegisteredMessageNumber("Kestrix_HookAction"));
  EXPECT_EQ(message->wparam, HA_ACTIVATE);
  EXPECT_EQ(message->lparam, 0);
  // The event the program made is there for the browser to set; nobody set it here, so the
  // program waited its bounded time and went on.
  EXPECT_NE(NamedEvent::Open("Kestrix_ActivateAppEvent"), nullptr);
  EXPECT_GE(clock.SleptMilliseconds() - slept_before, 3000u);
}

TEST_F(SystemHandoverPortTest, WithoutTheHooksSharedDataNothingIsPostedOrMade) {
  hook_.exists = false;
  constexpr uint32_t kBrowserWindow = 0x00421338;
  auto inbox = ForeignMessageInbox::Listen(ForeignTarget::kWindow, kBrowserWindow);
  {
    gui::StateScope<intptr_t> target(ShellRunState().HookTargetWindow);
    ShellRunState().HookTargetWindow = kBrowserWindow;
    ActivateAppHandshake(0);
  }
  EXPECT_FALSE(inbox->Receive(0).has_value());
  EXPECT_EQ(NamedEvent::Open("Kestrix_ActivateAppEvent"), nullptr);
}

}  // namespace
}  // namespace pelorin::shell
