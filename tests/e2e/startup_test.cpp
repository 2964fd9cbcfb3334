// The program's start: the main window, the hand-over to a running first instance, a socket
// left behind by a killed instance, a client of another user, and the end of the run.
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "e2e/e2e_session.h"
#include "platform/instance/instance_protocol.h"

namespace pelorin::e2e {
namespace {

class StartupTest : public E2eTest {
 protected:
  ProgramRun* first_ = nullptr;
};

TEST_F(StartupTest, ShowsTheMainWindowAndEndsCleanly) {
  const std::string window = StartMainWindow(first_);
  ASSERT_FALSE(window.empty());
  Screenshot("main-window");
  EXPECT_EQ(WindowTitle(window), "Pelorin");
  const Geometry g = WindowGeometry(window);
  EXPECT_EQ(g.width, 574);
  // The client area of 574 x 362 lies below the menu bar, which the window adds on top.
  EXPECT_GE(g.height, 362);
  EXPECT_LE(g.height, 362 + 40);
  struct stat st {};
  ASSERT_EQ(::lstat(socket_path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EndsCleanly(*first_);
  EXPECT_FALSE(WaitForWindow("Pelorin", 200ms).size());
  EXPECT_NE(::lstat(socket_path_.c_str(), &st), 0) << "the socket stays after the end";
}

// The session may ask the program to end at any time: also as soon as its window shows, before
// the window is painted or the start's own work is done.
TEST_F(StartupTest, AskedToEndAsSoonAsTheWindowShowsItEndsCleanly) {
  ProgramRun& run = Start();
  ASSERT_FALSE(WaitForWindow("Pelorin").empty()) << run.ErrorOutput();
  EndsCleanly(run);
}

TEST_F(StartupTest, QuitsThroughTheMenu) {
  const std::string window = StartMainWindow(first_);
  ASSERT_FALSE(window.empty());
  SendKeys(window, "alt+d");
  Screenshot("database-menu");
  SendKeys(window, "x");
  const auto code = first_->WaitExit(20s);
  ASSERT_TRUE(code.has_value()) << "Exit in the menu did not end the program";
  EXPECT_EQ(*code, 0) << first_->ErrorOutput();
  EXPECT_EQ(first_->ErrorOutput().find("Sanitizer"), std::string::npos) << first_->ErrorOutput();
}

TEST_F(StartupTest, ASecondStartRestoresTheFirstAndEnds) {
  ASSERT_FALSE(StartMainWindow(first_).empty());
  ProgramRun& second = Start();
  const auto code = second.WaitExit(20s);
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0) << second.ErrorOutput();
  EXPECT_TRUE(first_->Running());
  EndsCleanly(*first_);
}

// "add" and "sync" run in the first instance while the second waits; the second ends with the
// first's reply (0: the command did not store anything).
struct HandOverCase {
  const char* name;
  std::vector<std::string> parameters;
};

class DataHandOverTest : public StartupTest, public ::testing::WithParamInterface<HandOverCase> {};

TEST_P(DataHandOverTest, TheSecondWaitsForTheFirstsReply) {
  ASSERT_FALSE(StartMainWindow(first_).empty());
  ProgramRun& second = Start(GetParam().parameters);
  const std::string box = WaitForWindow("Error");
  ASSERT_FALSE(box.empty()) << second.ErrorOutput() << first_->ErrorOutput();
  Screenshot("command-box");
  EXPECT_TRUE(second.Running()) << "the second instance did not wait for the reply";
  SendKeys(box, "Return");
  const auto code = second.WaitExit(20s);
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0);
  EXPECT_TRUE(WaitWindowGone("Error"));
  EXPECT_TRUE(first_->Running());
  EndsCleanly(*first_);
}

INSTANTIATE_TEST_SUITE_P(Commands, DataHandOverTest,
                         ::testing::Values(HandOverCase{"add", {"/add:Folder", "DbName=x"}},
                                           HandOverCase{"sync", {"-sync", "DbName=x"}}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// The keyword commands are posted: the second instance ends at once and the first runs on.
class KeywordHandOverTest : public StartupTest,
                            public ::testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(KeywordHandOverTest, TheSecondEndsAtOnce) {
  ASSERT_FALSE(StartMainWindow(first_).empty());
  ProgramRun& second = Start(GetParam());
  const auto code = second.WaitExit(20s);
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0) << second.ErrorOutput();
  EXPECT_TRUE(first_->Running());
  // The first instance serves a browser request; without a form in the shared block it has
  // nothing to save, fill or generate into and says so in an error box, after which its window
  // is back.
  if (GetParam().back() != "/OpenVornak") {
    const std::string box = WaitForWindow("Error", 10s);
    ASSERT_FALSE(box.empty()) << first_->ErrorOutput();
    SendKeys(box, "Return");
  }
  EXPECT_FALSE(WaitForWindow("Pelorin", 5s).empty());
  EndsCleanly(*first_);
}

INSTANTIATE_TEST_SUITE_P(Keywords, KeywordHandOverTest,
                         ::testing::Values(std::vector<std::string>{"/SaveForm"},
                                           std::vector<std::string>{"-fillform"},
                                           std::vector<std::string>{"/GenPwd"},
                                           std::vector<std::string>{"/OpenVornak"},
                                           std::vector<std::string>{"/AutoAction", "/FillForm"}));

TEST_F(StartupTest, ASocketLeftByAKilledInstanceIsTakenOver) {
  ASSERT_FALSE(StartMainWindow(first_).empty());
  first_->Signal(SIGKILL);
  ASSERT_TRUE(first_->WaitExit(10s).has_value());
  struct stat st {};
  ASSERT_EQ(::lstat(socket_path_.c_str(), &st), 0) << "the killed instance left no socket";
  ASSERT_TRUE(WaitWindowGone("Pelorin"));

  const std::string window = StartMainWindow(first_);
  ASSERT_FALSE(window.empty());
  Screenshot("after-take-over");
  ProgramRun& second = Start();
  ASSERT_TRUE(second.WaitExit(20s).has_value());
  EXPECT_TRUE(first_->Running());
  EndsCleanly(*first_);
}

TEST_F(StartupTest, AClientOfAnotherUserIsRefused) {
  if (::getuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  ASSERT_FALSE(StartMainWindow(first_).empty());
  // Open the way to the socket, so that only the program's own check of the peer stands there.
  for (const std::string& path : {root_, runtime_, runtime_ + "/pelorin"}) {
    ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
  }
  ASSERT_EQ(::chmod(socket_path_.c_str(), 0666), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket_path_.c_str(), sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(3);
    InstanceRequest request;
    request.msg = kInstanceCopyDataMessage;
    request.data_kind = 2124;
    request.data = std::string("\0Name=x\0", 8);
    const std::string bytes = EncodeInstanceRequest(request);
    if (::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) < 0) ::_exit(0);  // cut off: fine
    char reply[8];
    ::_exit(::recv(fd, reply, sizeof reply, MSG_WAITALL) == 8 ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the other user's command was answered";
  EXPECT_TRUE(WaitForWindow("Error", 500ms).empty()) << "the other user's command ran";
  EXPECT_TRUE(first_->Running());
  EndsCleanly(*first_);
}

}  // namespace
}  // namespace pelorin::e2e
