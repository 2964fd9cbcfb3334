// The application's message hook: the activity stamp by message kind, and the commands a second
// process hands over on the instance socket: "add" and "sync" from a peer of this user, a peer of
// another user refused, and blocks over the bound or without their NUL dropped, each time with
// nothing changed.
#include "shell/messages/app_message_hook.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "database/support/model_test_support.h"
#include "gui/application/application.h"
#include "gui/application/gui_thread.h"
#include "gui/dialogs/modal_script.h"
#include "gui/services/integration_services.h"
#include "gui/services/service_registry.h"
#include "platform/instance/instance_protocol.h"
#include "platform/instance/program_instance.h"
#include "platform/text_time/clock.h"
#include "shell/databases/discovery_test_support.h"
#include "shell/databases/edit_record.h"
#include "shell/editing/scripted_record_window.h"
#include "shell/mainwindow/app_messages.h"
#include "shell/mainwindow/main_form.h"
#include "shell/messages/remote_commands.h"
#include "shell/program/app_globals.h"
#include "shell/program/shell_state.h"
#include "shell/startup/instance_service.h"
#include "shell/timer/main_timer.h"
#include "support/child_process.h"

namespace pelorin::shell {
namespace {

using model_testing::TextByName;

TEST(AppMessageHookStampTest, OnlyUserInputRenewsTheActivityStamp) {
  ManualClock clock(1000);
  ScopedClockOverride use(clock);
  struct Case {
    uint32_t msg;
    bool stamps;
  };
  const Case cases[] = {
      {0x0100, true},  {0x0108, true},  {0x0109, false}, {0x0200, true},  {0x020A, true},
      {0x020B, false}, {0x00A0, true},  {0x00A9, true},  {0x004E, true},  {0x0210, true},
      {0x0021, true},  {0x0121, true},  {0x011F, true},  {0x0113, false}, {0x000F, false},
      {0x0005, false}, {0x004A, false}, {2024, false},
  };
  TMainForm mf;
  for (const Case& c : cases) {
    MainTimerState().FInactiveStart = 0;
    clock.Advance(10);
    gui::Message message{nullptr, c.msg, 0, 0, 0};
    AppMessageHook(&mf, message);
    EXPECT_EQ(MainTimerState().FInactiveStart == clock.TickCount(), c.stamps) << std::hex << c.msg;
  }
  // Without a main window nothing is stamped and nothing breaks.
  gui::Message key{nullptr, 0x0100, 0, 0, 0};
  EXPECT_FALSE(AppMessageHook(nullptr, key));
}

class RecordingIntegration : public gui::IntegrationServices {
 public:
  bool HandleHookRequest(uint32_t request, bool quit_after) override {
    requests.emplace_back(request, quit_after);
    return true;
  }
  std::vector<std::pair<uint32_t, bool>> requests;
};

class AppMessageHookDispatchTest : public pelorin::testing::OffscreenTest {
 protected:
  // Whatever a test leaves in the shell's state is put back.
  gui::StateScope<ShellState> state_{ShellRunState()};
  void TearDown() override {
    ExportActiveSyncList() = nullptr;
    OffscreenTest::TearDown();
  }
  static bool Hook(uint32_t msg, intptr_t wparam = 0, intptr_t lparam = 0) {
    gui::Message message{nullptr, msg, wparam, lparam, 0};
    return AppMessageHook(nullptr, message);
  }
  // Runs the message inside the message loop, as the program does; the exit code the hook ended
  // the loop with, or -1 when it did not end it.
  static int HookInLoop(uint32_t msg, intptr_t wparam = 0, intptr_t lparam = 0) {
    gui::RunOnGuiThread([=] {
      Hook(msg, wparam, lparam);
      if (!App().Terminated()) App().Terminate(-1);
    });
    return App().Run();
  }
};

TEST_F(AppMessageHookDispatchTest, MobileDeviceModeEndsTheRunItWasStartedFor) {
  int exports = 0;
  ExportActiveSyncList() = [&exports] { ++exports; };
  EXPECT_FALSE(Hook(app_message::kActiveSync, 0));
  EXPECT_EQ(exports, 1);
  ShellRunState().ActiveSyncActive = true;
  ShellRunState().ActiveSyncRequested = true;
  EXPECT_EQ(HookInLoop(app_message::kActiveSync, 1), 0);
  EXPECT_FALSE(ShellRunState().ActiveSyncActive);
  ShellRunState().ActiveSyncActive = true;
  ShellRunState().ActiveSyncRequested = false;
  EXPECT_EQ(HookInLoop(app_message::kActiveSync, 1), -1) << "not started for the host: runs on";
  EXPECT_FALSE(ShellRunState().ActiveSyncActive);
  // The user taking the program over drops both flags.
  ShellRunState().ActiveSyncActive = true;
  ShellRunState().ActiveSyncRequested = true;
  EXPECT_FALSE(Hook(app_message::kRestoreApp));
  EXPECT_FALSE(ShellRunState().ActiveSyncActive);
  EXPECT_FALSE(ShellRunState().ActiveSyncRequested);
}

TEST_F(AppMessageHookDispatchTest, BrowserRequestsGoToTheIntegrationAndEndARunMadeForThem) {
  RecordingIntegration integration;
  {
    gui::ServiceSlot<gui::IntegrationServices> slot(gui::Services().integration, &integration);
    EXPECT_TRUE(Hook(app_message::kSaveForm, 0, 1));
    EXPECT_EQ(HookInLoop(app_message::kFillForm, 0, 0), -1) << "the integration ends it";
    EXPECT_TRUE(Hook(app_message::kGenPwd, 0, 1));
  }
  EXPECT_EQ(integration.requests,
            (std::vector<std::pair<uint32_t, bool>>{{app_message::kSaveForm, false},
                                                    {app_message::kFillForm, true},
                                                    {app_message::kGenPwd, false}}));
  // Without the browser-side support a run started only for the request still ends.
  gui::ServiceSlot<gui::IntegrationServices> none(gui::Services().integration, nullptr);
  EXPECT_EQ(HookInLoop(app_message::kFillForm, 0, 0), 0);
}

TEST_F(AppMessageHookDispatchTest, OwnBlocksAreReleasedAndOtherDataKindsPassOn) {
  std::string shown;
  gui::QueueModalAnswer([&shown](gui::Form& box) {
    shown = AllTexts(box);
    box.SetModalResult(gui::kModalOk);
  });
  auto* text = new ShowMessageAndQuitText{"The hand-over failed."};
  EXPECT_EQ(HookInLoop(app_message::kShowMessageAndQuit, reinterpret_cast<intptr_t>(text)), 1);
  EXPECT_NE(shown.find("The hand-over failed."), std::string::npos) << shown;
  // A sync block posted to ourselves: released by the hook, and the run ends whatever happens.
  std::vector<bool> signals;
  SignalActiveSyncEvent() = [&signals](bool failed) { signals.push_back(failed); };
  gui::QueueModalResult(gui::kModalOk);  // "Database is not specified." (no databases)
  auto* block = new RemoteCommandBlock{std::string("DbName=x") + '\0'};
  EXPECT_EQ(HookInLoop(app_message::kSyncData, reinterpret_cast<intptr_t>(block), 0), 0);
  EXPECT_EQ(signals, std::vector<bool>{true});
  SignalActiveSyncEvent() = nullptr;
  // WM_COPYDATA of another kind is not ours.
  const char data[] = "x";
  const gui::CopyDataStruct other{77, sizeof data, data};
  EXPECT_FALSE(Hook(gui::WM_COPYDATA, 0, reinterpret_cast<intptr_t>(&other)));
}

// A first instance in this process, a second one in a child process.
class AppMessageHookSocketTest : public testing::DiscoveryTest {
 protected:
  void SetUp() override {
    DiscoveryTest::SetUp();
    SetUserFormatSettings(model_testing::TestFormat());
    runtime_ = root_ + "/run";
    ASSERT_EQ(::mkdir(runtime_.c_str(), 0700), 0);
    ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    testing::WriteDatabase(Path("RJV1.dat"), "Alpha");
    static_cast<void>(RefreshDatabases({}));
    ASSERT_EQ(DatabaseList().size(), 1u);
    DatabaseList()[0]->Open(testing::kTestPassword);
    RecordEditingWorkspace ws = CurrentRecordEditingWorkspace();
    ws.SaveWithBackup = [](TPwdBase& db) { db.Save(); };
    workspace_ = std::make_unique<RecordEditingScope>(std::move(ws));
    previous_hook_ = App().SetMessageHook(
        [](gui::Message& message) { return AppMessageHook(nullptr, message); });
    service_ = InstanceService::Start();
    ASSERT_NE(service_, nullptr);
  }
  void TearDown() override {
    service_.reset();
    App().SetMessageHook(previous_hook_);
    workspace_.reset();
    SignalActiveSyncEvent() = nullptr;
    DiscoveryTest::TearDown();
  }
  static TPwdBase& Alpha() { return *DatabaseList()[0]; }

  // Runs `body` in a child while this process serves the socket; the child's exit code.
  template <class F>
  int InChild(F body) {
    const pid_t pid = pelorin::testing::Spawn(body);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      App().ProcessMessages();
      const pid_t done = ::waitpid(pid, &status, WNOHANG);
      if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
      ::usleep(2000);
    }
    ::kill(pid, SIGKILL);
    return pelorin::testing::ExitCode(pid);
  }

  // The reply to an "add" block from the child (100 + the reply, 1 when none came).
  static int SendAdd(const std::string& block) {
    const auto link = InstanceLink::Find(AppInstanceSocketPath());
    if (!link) return 2;
    const auto reply = link->SendCopyData(app_message::kAddData, block);
    return reply ? 100 + static_cast<int>(*reply) : 1;
  }

  // Writes raw request bytes to the socket; 0 when the connection was closed without a reply.
  static int SendRaw(const std::string& bytes) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = AppInstanceSocketPath();
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return 2;
    size_t sent = 0;
    while (sent < bytes.size()) {
      const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    ::shutdown(fd, SHUT_WR);
    char reply[16];
    const ssize_t got = ::recv(fd, reply, sizeof reply, 0);
    ::close(fd);
    return got > 0 ? 1 : 0;
  }

  std::vector<std::string> Titles() {
    std::vector<std::string> titles;
    for (TPwdItem* item : Alpha().AllRecords().Items()) {
      titles.push_back(TextByName(*static_cast<TPwdPassword*>(item), "Title"));
    }
    return titles;
  }

  std::string runtime_;
  ScriptedRecordWindow window_;
  gui::ServiceSlot<gui::EditorServices> editors_slot_{gui::Services().editors, &window_};
  std::unique_ptr<RecordEditingScope> workspace_;
  gui::Application::MessageHook previous_hook_;
  std::unique_ptr<InstanceService> service_;
};

const std::string kAddBlock =
    std::string("DbName=Alpha\r\nsilent") + '\0' + "Title=\"from, afar\"" + '\0';

TEST_F(AppMessageHookSocketTest, AnAddFromThisUserIsStoredAndAnswered) {
  EXPECT_EQ(InChild([] { return SendAdd(kAddBlock); }), 101);
  EXPECT_EQ(Titles(), std::vector<std::string>{"from, afar"});
  // In the file too.
  TPwdBase check;
  check.SetFileName(Path("RJV1.dat"));
  check.Open(testing::kTestPassword);
  ASSERT_EQ(check.AllRecords().Count(), 1);
  EXPECT_EQ(TextByName(*static_cast<TPwdPassword*>(check.AllRecords().GetItem(0)), "Title"),
            "from, afar");
  check.Close();
  // A failed add shows its error and answers 0.
  gui::QueueModalResult(gui::kModalOk);
  EXPECT_EQ(InChild([] {
              return SendAdd(std::string("DbName=Alpha\r\nDbFolder=Nowhere\r\nsilent") + '\0' +
                             "Title=x" + '\0');
            }),
            100);
  EXPECT_EQ(Titles().size(), 1u);
}

TEST_F(AppMessageHookSocketTest, ASyncRunsAndSignalsItsEnd) {
  std::vector<bool> signals;
  SignalActiveSyncEvent() = [&signals](bool failed) { signals.push_back(failed); };
  // No remote given: the command fails, is shown, and still signals.
  gui::QueueModalResult(gui::kModalOk);
  const int code = InChild([] {
    const auto link = InstanceLink::Find(AppInstanceSocketPath());
    if (!link) return 2;
    const auto reply =
        link->SendCopyData(app_message::kSyncData, std::string("DbName=Alpha") + '\0');
    return reply ? 100 + static_cast<int>(*reply) : 1;
  });
  EXPECT_EQ(code, 100);
  EXPECT_EQ(signals, std::vector<bool>{true});
}

TEST_F(AppMessageHookSocketTest, PeersOfOtherUsersAndBadBlocksChangeNothing) {
  // A block without its NUL, and a header announcing more than the bound.
  InstanceRequest request;
  request.msg = kInstanceCopyDataMessage;
  request.data_kind = app_message::kAddData;
  request.data = kAddBlock.substr(0, kAddBlock.size() - 1);
  const std::string unterminated = EncodeInstanceRequest(request);
  EXPECT_EQ(InChild([&] { return SendRaw(unterminated); }), 0);
  request.data = std::string(kMaxInstanceData + 1, 'a');
  request.data.back() = '\0';
  const std::string oversized = EncodeInstanceRequest(request);
  EXPECT_EQ(InChild([&] { return SendRaw(oversized); }), 0);
  // A pointer message is never taken from outside.
  InstanceRequest pointer;
  pointer.msg = app_message::kShowMessageAndQuit;
  pointer.wparam = 0x1234;
  EXPECT_EQ(InChild([&] { return SendRaw(EncodeInstanceRequest(pointer)); }), 0);
  pointer.msg = app_message::kAddData;
  EXPECT_EQ(InChild([&] { return SendRaw(EncodeInstanceRequest(pointer)); }), 0);
  EXPECT_TRUE(Titles().empty());

  if (::getuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  // Let the other user reach the socket, so that only the peer check stands in its way.
  const std::string socket = AppInstanceSocketPath();
  const std::vector<std::string> folders = {root_, runtime_, runtime_ + "/pelorin"};
  for (const std::string& path : folders) ASSERT_EQ(::chmod(path.c_str(), 0755), 0) << path;
  ASSERT_EQ(::chmod(socket.c_str(), 0666), 0);
  const int code = InChild([&socket] {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) return 3;
    const auto link = InstanceLink::Find(socket);
    if (!link) return 2;
    return link->SendCopyData(app_message::kAddData, kAddBlock).has_value() ? 0 : 1;
  });
  for (const std::string& path : folders) ASSERT_EQ(::chmod(path.c_str(), 0700), 0) << path;
  EXPECT_EQ(code, 1) << "the other user's block was answered";
  EXPECT_TRUE(Titles().empty());
  EXPECT_FALSE(Alpha().Modified());
}

}  // namespace
}  // namespace pelorin::shell
