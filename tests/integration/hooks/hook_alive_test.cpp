// The alive test of the browser-side hook against a peer browser window: an answer in time, no
// answer, nothing to test, an answer left from an earlier test; the hook's shared data; and the
// fingerprint agent found in the process list under the run's own name.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <thread>

#include "gui/application/messages.h"
#include "gui/forms/form.h"
#include "integration/hooks/hook_action_message.h"
#include "integration/hooks/hook_glue.h"
#include "integration/hooks/hook_shared_data.h"
#include "integration/integration_services_impl.h"
#include "platform/instance/foreign_window_message.h"
#include "platform/shared_objects/named_event.h"
#include "platform/system/process_list.h"
#include "platform/text_time/clock.h"
#include "support/shared_objects_test.h"

namespace pelorin::hooks {
namespace {

namespace fs = std::filesystem;

class HookAliveTest : public ::testing::Test {
 protected:
  testing::ScopedSharedObjects objects_;
};

// A browser window whose hook answers the alive test on a thread of its own, as a browser
// process would; it keeps what it received.
class AnsweringBrowserWindow {
 public:
  explicit AnsweringBrowserWindow(uint32_t window)
      : inbox_(ForeignMessageInbox::Listen(ForeignTarget::kWindow, window)), thread_([this] {
          received_ = inbox_->Receive(10000);
          if (received_ && received_->wparam == static_cast<int64_t>(HookAction::HA_TESTALIVE)) {
            if (auto event = NamedEvent::Open(kHookTestEventName)) event->Set();
          }
        }) {}
  ~AnsweringBrowserWindow() {
    if (thread_.joinable()) thread_.join();
  }
  std::optional<ForeignMessage> Received() {
    thread_.join();
    return received_;
  }

 private:
  std::unique_ptr<ForeignMessageInbox> inbox_;
  std::optional<ForeignMessage> received_;
  std::thread thread_;
};

TEST_F(HookAliveTest, AHookThatAnswersIsAliveAndGotTheTestMessage) {
  AnsweringBrowserWindow browser(0x2A);
  EXPECT_TRUE(TestHookAlive(0));  // the one hookable window is found
  EXPECT_EQ(
      browser.Received(),
      (ForeignMessage{HookActionMessage(), static_cast<int64_t>(HookAction::HA_TESTALIVE), 0}));
  EXPECT_EQ(NamedEvent::Open(kHookTestEventName), nullptr) << "the test's event is gone after it";
}

TEST_F(HookAliveTest, AHookThatDoesNotAnswerIn300MsIsDeadAnEarlierAnswerDoesNotCount) {
  std::unique_ptr<ForeignMessageInbox> silent =
      ForeignMessageInbox::Listen(ForeignTarget::kWindow, 7);
  for (const bool left_set : {false, true}) {
    SCOPED_TRACE(left_set);
    std::unique_ptr<NamedEvent> earlier;
    if (left_set) earlier = NamedEvent::Create(kHookTestEventName, EventReset::kManual, true);
    ManualClock clock(0xFFFFFF00u);  // the 300 ms run across the tick count's wrap
    ScopedClockOverride use(clock);
    EXPECT_FALSE(TestHookAlive(7));
    EXPECT_GT(clock.SleptMilliseconds(), 300u);
    EXPECT_LE(clock.SleptMilliseconds(), 320u);
    EXPECT_TRUE(silent->Receive(0));
  }
}

TEST_F(HookAliveTest, TheProgramsMessagesAreHandledWhileTheTestWaits) {
  std::unique_ptr<ForeignMessageInbox> browser =
      ForeignMessageInbox::Listen(ForeignTarget::kWindow, 9);
  std::unique_ptr<gui::Form> form = gui::NewForm(nullptr, "Program");
  constexpr uint32_t kOwnMessage = 0x8123;
  int handled = 0;
  form->OnMessage = [&handled](gui::Message& message) {
    if (message.msg != kOwnMessage) return false;
    // The answer comes while the program handles its own messages.
    if (++handled == 3) NamedEvent::Open(kHookTestEventName)->Set();
    return true;
  };
  for (int i = 0; i < 3; ++i) form->PostMessage(kOwnMessage);
  ManualClock clock;
  ScopedClockOverride use(clock);
  EXPECT_TRUE(TestHookAlive(9));
  EXPECT_EQ(handled, 3);
  EXPECT_LE(clock.SleptMilliseconds(), 300u);
}

TEST_F(HookAliveTest, WithoutAHookableWindowThereIsNothingToTest) {
  ManualClock clock;
  ScopedClockOverride use(clock);
  EXPECT_TRUE(TestHookAlive(0));
  EXPECT_TRUE(TestHookAlive(0x1234));  // no such window
  // A window handle wider than 32 bits is no browser window.
  IntegrationServicesImpl services;
  EXPECT_TRUE(services.TestHookAlive(uintptr_t{1} << 40));
  EXPECT_EQ(clock.SleptMilliseconds(), 0u) << "answered at once";
  EXPECT_FALSE(IsWow64());
}

TEST_F(HookAliveTest, TheSharedDataIsOpenedOnlyWhenItExistsUnlessMade) {
  EXPECT_EQ(OpenHookSharedData(false), nullptr);
  auto made = OpenHookSharedData(true);
  ASSERT_NE(made, nullptr);
  ASSERT_EQ(made->Bytes().size(), 306u);
  for (const uint8_t byte : made->Bytes()) ASSERT_EQ(byte, 0);
  made->Bytes()[305] = 2;
  auto opened = OpenHookSharedData(false);
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(opened->Bytes()[305], 2);
}

// The agent is looked for in the test's namespace, in any case: an agent of another namespace
// (another test that runs beside this one) or of none is not this run's.
TEST_F(HookAliveTest, TheFingerprintAgentIsFoundInAnyCaseUnderTheRunsOwnName) {
  std::string upper_namespace = objects_.Namespace();
  for (char& c : upper_namespace)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const struct {
    std::string image;
    bool found;
  } cases[] = {
      {upper_namespace + "-DPAGNT.EXE", true},
      {objects_.Namespace() + "-DPAgnt.exe", true},
      {"DPAgnt.exe", false},
      {"other-DPAgnt.exe", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.image);
    const fs::path folder = fs::path(objects_.RuntimeFolder()) / ("agent-" + c.image);
    fs::create_directories(folder);
    const fs::path agent = folder / c.image;
    fs::copy_file("/bin/sleep", agent);
    char seconds[] = "30";
    char* arguments[] = {const_cast<char*>(agent.c_str()), seconds, nullptr};
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, agent.c_str(), nullptr, nullptr, arguments, environ), 0);
    // The process shows under its file's name once it runs the program.
    bool listed = false;
    for (int i = 0; i < 5000 && !listed; ++i) {
      for (const ProcessEntry& process : ListProcesses()) {
        listed = listed || (process.pid == pid && process.image_name == c.image);
      }
      if (!listed) ::usleep(1000);
    }
    EXPECT_TRUE(listed);
    EXPECT_EQ(IsFingerprintAgentRunning(), c.found);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
}

}  // namespace
}  // namespace pelorin::hooks
