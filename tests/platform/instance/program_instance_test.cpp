/*
 * Exercises the Unix stream socket over which one process hands requests to an instance that is
 * already running. The fixture points XDG_RUNTIME_DIR at a folder of its own and then derives the
 * socket path from it. ServedListener runs the receiving end on a thread and records requests
 * under a mutex, while the tests send through InstanceLink or write raw bytes. The cases cover
 * folder and socket modes, replies, refused requests, a leftover socket, a time-out and a peer
 * with another user id.
 */
#include "platform/instance/program_instance.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "crypto/exception.h"
#include "support/folder_test.h"

namespace pelorin {
namespace {

constexpr uint32_t kRestore = 2026;
constexpr uint32_t kAdd = 2124;

// The first list names the messages let through, the second the kinds of handed-over data. Message
// 0x0010 and kind 2125 are in neither, and the tests below rely on that.
InstanceMessageFilter Filter() { return {{kRestore, 0x8001}, {kAdd}}; }

// A first instance serving on a thread of its own: it answers a sent request with msg + wparam
// + lparam + the data size, and records what it received.
class ServedListener {
 public:
  explicit ServedListener(const std::string& path)
      : listener_(InstanceListener::Listen(path, Filter())) {
    // Listen gives null when another listener holds the path, and then no thread is started. The
    // thread starts in the body because Serve() uses members declared after thread_, which must
    // exist by then.
    if (listener_) thread_ = std::thread([this] { Serve(); });
  }
  ~ServedListener() {
    // The thread must be joined before the members go away, and destroying a joinable std::thread
    // would end the program.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  InstanceListener* Get() const { return listener_.get(); }
  // Returns a copy made under the lock, so a test can examine it while the thread goes on
  // recording.
  std::vector<InstanceRequest> Received() {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
  }

 private:
  void Serve() {
    while (!stop_) {
      pollfd p{listener_->Fd(), POLLIN, 0};
      // The 20 ms limit lets the loop look at stop_ again when nobody connects; a time-out and an
      // error both go round again.
      if (::poll(&p, 1, 20) <= 0) continue;
      listener_->ServePending(
          [this](const InstanceRequest& request) {
            std::lock_guard<std::mutex> lock(mutex_);
            received_.push_back(request);
            // For example, kRestore with 1 and 2 and no data gives 2026 + 1 + 2 + 0 = 2029.
            return static_cast<int64_t>(request.msg) + request.wparam + request.lparam +
                   static_cast<int64_t>(request.data.size());
          },
          std::chrono::milliseconds(300));
    }
  }

  std::unique_ptr<InstanceListener> listener_;
  std::thread thread_;
  // Written by the destructor's thread and read by Serve(), hence atomic.
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<InstanceRequest> received_;
};

class ProgramInstanceTest : public testing::FolderTest {
 protected:
  void SetUp() override {
    FolderTest::SetUp();
    runtime_ = root_ + "/run";
    ASSERT_EQ(::mkdir(runtime_.c_str(), 0700), 0);
    ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    // Must come after setenv, as the path is built from that variable. The call also creates the
    // pelorin folder, which tests below inspect or change before a listener exists.
    path_ = InstanceSocketPath("obj_App", "Pelorin");
  }

  // Writes raw bytes to the socket as a hostile or broken client would, and tells whether a
  // reply came back.
  bool RawRequestAnswered(const std::string& bytes) const {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path_.c_str());
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // MSG_NOSIGNAL turns a connection the listener has already closed into an error here instead
    // of a SIGPIPE that would kill the test program.
    EXPECT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
    ::shutdown(fd, SHUT_WR);
    char reply[8];
    // A reply is eight bytes. If the listener closes without one, recv returns less than that and
    // the request counts as unanswered. The shutdown before it marks the end of the request, so a
    // listener waiting for more bytes sees that none will come.
    const ssize_t n = ::recv(fd, reply, sizeof reply, MSG_WAITALL);
    ::close(fd);
    return n == 8;
  }

  std::string runtime_, path_;
};

TEST_F(ProgramInstanceTest, SocketLivesInAPrivateFolderOfTheRuntimeFolder) {
  EXPECT_EQ(path_, runtime_ + "/pelorin/obj_App-Pelorin.sock");
  struct stat st {};
  ASSERT_EQ(::lstat((runtime_ + "/pelorin").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ServedListener served(path_);
  ASSERT_NE(served.Get(), nullptr);
  ASSERT_EQ(::lstat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ProgramInstanceTest, AFolderOthersCanEnterIsRefused) {
  const std::string folder = runtime_ + "/pelorin";
  ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
  EXPECT_THROW(InstanceSocketFolder(), Exception);
}

TEST_F(ProgramInstanceTest, WithoutRuntimeFolderUsesTheUsersTmpFolder) {
  ::unsetenv("XDG_RUNTIME_DIR");
  // Asks for the folder afresh, because path_ was built in SetUp while the variable was still set.
  EXPECT_EQ(InstanceSocketFolder(), "/tmp/pelorin-" + std::to_string(::getuid()));
}

TEST_F(ProgramInstanceTest, SendsPostsAndHandsDataOver) {
  EXPECT_FALSE(InstanceLink::Find(path_).has_value());
  ServedListener served(path_);
  ASSERT_NE(served.Get(), nullptr);
  const auto link = InstanceLink::Find(path_);
  ASSERT_TRUE(link.has_value());

  EXPECT_EQ(link->Send(kRestore, 1, 2), kRestore + 3);
  // The length is given because the text holds NULs: 4 + 1 + 6 + 1 = 12. Without it the string
  // would end after "opts".
  const std::string data("opts\0record\0", 12);
  // The served sum is the message number 0x4A plus the data size, 74 + 12 = 86.
  EXPECT_EQ(link->SendCopyData(kAdd, data), 0x4A + 12);
  EXPECT_TRUE(link->Post(0x8001, 0, 1));
  EXPECT_TRUE(link->BringToFront());

  // The post is not answered, so wait until it has been served.
  for (int i = 0; i < 500 && served.Received().size() < 4; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  const auto received = served.Received();
  // Guards the indexing below, where entries follow the order of sending. The wait above gives up
  // after about a second, and then this check fails.
  ASSERT_EQ(received.size(), 4u);
  EXPECT_EQ(received[1].data_kind, kAdd);
  EXPECT_EQ(received[1].data, data);
  EXPECT_EQ(received[2].kind, InstanceRequestKind::kPost);
  EXPECT_EQ(received[3].kind, InstanceRequestKind::kForeground);
  EXPECT_EQ(served.Get()->DroppedCount(), 0);
}

TEST_F(ProgramInstanceTest, DropsWhatIsNotListedOrMalformed) {
  ServedListener served(path_);
  ASSERT_NE(served.Get(), nullptr);
  const auto link = InstanceLink::Find(path_);
  ASSERT_TRUE(link.has_value());
  EXPECT_FALSE(link->Send(0x0010, 0, 0).has_value());  // WM_CLOSE is not listed
  EXPECT_FALSE(link->SendCopyData(2125, std::string("x\0", 2)).has_value());  // kind not listed

  InstanceRequest request;
  request.msg = kInstanceCopyDataMessage;
  request.data_kind = kAdd;
  request.data = "no terminating nul";
  EXPECT_FALSE(RawRequestAnswered(EncodeInstanceRequest(request)));
  // Valid data this time, so that the altered size field is the sole fault in the next request.
  request.data = std::string(8, '\0');
  std::string oversized = EncodeInstanceRequest(request);
  const uint32_t huge = kMaxInstanceData + 1;
  std::memcpy(&oversized[32], &huge, 4);  // the size field claims more than the cap
  EXPECT_FALSE(RawRequestAnswered(oversized));
  std::string truncated = EncodeInstanceRequest(request);
  // The header still states the full size while the last three bytes are gone.
  truncated.resize(truncated.size() - 3);
  EXPECT_FALSE(RawRequestAnswered(truncated));
  EXPECT_FALSE(RawRequestAnswered("garbage that is no header at all, no no no"));

  request.data = std::string("ok\0", 3);
  // A well-formed request sent the same way is answered, so the refusals above come from the
  // content and not from the helper.
  EXPECT_TRUE(RawRequestAnswered(EncodeInstanceRequest(request)));
  EXPECT_EQ(served.Received().size(), 1u);
  // Two refused through the link (message 0x0010 and kind 2125) and four raw ones: no final NUL,
  // oversized, truncated, garbage.
  EXPECT_EQ(served.Get()->DroppedCount(), 6);
}

TEST_F(ProgramInstanceTest, ASecondListenerFindsTheFirstAndAStaleSocketIsTakenOver) {
  {
    ServedListener first(path_);
    ASSERT_NE(first.Get(), nullptr);
    EXPECT_EQ(InstanceListener::Listen(path_, Filter()), nullptr);
  }
  // An instance that was killed leaves its socket file behind, with nobody listening.
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, path_.c_str());
  // bind fails if the path exists, so this also shows that the first listener removed its socket
  // file when it ended.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(fd, 1), 0);
  ::close(fd);
  // The file alone does not count as a running instance: it is there, yet Find returns nothing.
  ASSERT_TRUE(FileExists(path_));
  EXPECT_FALSE(InstanceLink::Find(path_).has_value());

  ServedListener second(path_);
  ASSERT_NE(second.Get(), nullptr);
  const auto link = InstanceLink::Find(path_);
  ASSERT_TRUE(link.has_value());
  EXPECT_EQ(link->Send(kRestore, 0, 0), kRestore);
}

TEST_F(ProgramInstanceTest, ARepliedSendHonoursItsTimeOut) {
  // A listener that never serves: the request waits in the backlog.
  auto listener = InstanceListener::Listen(path_, Filter());
  ASSERT_NE(listener, nullptr);
  const auto link = InstanceLink::Find(path_);
  ASSERT_TRUE(link.has_value());
  // Connecting succeeds without an accept, so the link exists; the missing reply then ends the
  // wait after 50 ms with an empty result.
  EXPECT_FALSE(link->Send(kRestore, 0, 0, std::chrono::milliseconds(50)).has_value());
}

TEST_F(ProgramInstanceTest, APeerOfAnotherUserIsDropped) {
  if (::getuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  ServedListener served(path_);
  ASSERT_NE(served.Get(), nullptr);
  // Let the other user reach the socket, so that only the peer check stands in its way.
  ASSERT_EQ(::chmod(root_.c_str(), 0755), 0);
  ASSERT_EQ(::chmod(runtime_.c_str(), 0755), 0);
  ASSERT_EQ(::chmod((runtime_ + "/pelorin").c_str(), 0755), 0);
  ASSERT_EQ(::chmod(path_.c_str(), 0666), 0);
  // fork copies only the calling thread, so the serving thread goes on in the parent alone. The
  // child leaves through _exit, which skips the destructors and the test framework's cleanup.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group goes first, since after setuid the process may no longer change it. Exit code 2
    // means the switch failed, 3 that no link was found, 1 that a reply came and 0 that none did.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    const auto link = InstanceLink::Find(path_);
    if (!link) ::_exit(3);
    ::_exit(link->Send(kRestore, 0, 0).has_value() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the other user's request was answered";
  EXPECT_TRUE(served.Received().empty());
  EXPECT_GE(served.Get()->DroppedCount(), 1);
}

}  // namespace
}  // namespace pelorin
