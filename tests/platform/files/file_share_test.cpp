/*
 * Exercises file opens that carry a share mode: which second open is let in, what a refused open
 * leaves untouched, and how a hold reaches other processes and ends. Plain reading, writing and
 * creation are covered too, as is the refusal of special files. A hold lasts as long as its
 * SharedFile is open, so scopes and Close calls set the order of events. Two tests fork: in one
 * the child holds the file while the parent tries it, in the other children attempt opens that
 * might hang.
 */
#include "platform/files/file_share.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "platform/support/platform_test_env.h"

namespace pelorin {
namespace {

using testing::PlatformTest;

class FileShareTest : public PlatformTest {
 protected:
  // The file is written anew for each test, because some opens empty it.
  void SetUp() override {
    PlatformTest::SetUp();
    path_ = data_ + "/base.dat";
    WriteFile(path_, "content");
  }
  std::string path_;
};

using A = FileAccess;
using S = FileShare;

// Windows share semantics: the second open succeeds only when neither open denies what the
// other does.
TEST_F(FileShareTest, SecondOpenFollowsTheShareModes) {
  struct Case {
    A first_access;
    S first_share;
    A second_access;
    S second_share;
    bool allowed;
  };
  // The check runs both ways. In the fifth row the first open does not mind a reader, but the
  // second denies writing to others while the first already has write access, so it is refused. A
  // share mode binds only the other opens: in the ninth row the first one reads while denying
  // reading.
  const Case cases[] = {
      {A::Read, S::DenyNone, A::Read, S::DenyNone, true},
      {A::Read, S::DenyWrite, A::Read, S::DenyWrite, true},        // two readers that deny writing
      {A::Read, S::DenyWrite, A::Write, S::DenyNone, false},       // the writer is denied
      {A::ReadWrite, S::DenyWrite, A::Read, S::DenyNone, true},    // a reader is fine
      {A::ReadWrite, S::DenyWrite, A::Read, S::DenyWrite, false},  // it would deny the writer
      {A::ReadWrite, S::DenyNone, A::Read, S::DenyWrite, false},
      {A::ReadWrite, S::Exclusive, A::Read, S::DenyNone, false},
      {A::Read, S::DenyNone, A::ReadWrite, S::Exclusive, false},
      {A::Read, S::DenyRead, A::Write, S::DenyNone, true},
      {A::Read, S::DenyRead, A::Read, S::DenyNone, false},
      {A::Write, S::DenyNone, A::Write, S::DenyNone, true},
      {A::Write, S::DenyNone, A::Read, S::DenyWrite, false},  // a write-only open counts too
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << static_cast<int>(c.first_access) << "/" << static_cast<int>(c.first_share)
                 << " then " << static_cast<int>(c.second_access) << "/"
                 << static_cast<int>(c.second_share));
    // This hold ends with the loop round, so the next row starts with the file free.
    SharedFile first = SharedFile::Open(path_, c.first_access, c.first_share);
    // Asked while the first open is still held. The answer must match the real open below, and
    // asking must leave no hold behind, or an allowed open would then fail.
    EXPECT_EQ(SharedFile::WouldConflict(path_, c.second_access, c.second_share), !c.allowed);
    if (c.allowed) {
      EXPECT_NO_THROW(SharedFile::Open(path_, c.second_access, c.second_share));
    } else {
      EXPECT_THROW(SharedFile::Open(path_, c.second_access, c.second_share), SharingViolation);
    }
  }
}

TEST_F(FileShareTest, RefusedCreateAlwaysDoesNotTruncate) {
  SharedFile holder = SharedFile::Open(path_, A::ReadWrite, S::Exclusive);
  EXPECT_THROW(SharedFile::Open(path_, A::ReadWrite, S::DenyNone, FileCreation::CreateAlways),
               SharingViolation);
  // Had the open itself truncated the file, as O_TRUNC does, the content would be lost before the
  // share check could refuse.
  EXPECT_EQ(ReadFile(path_), "content");
  // With the exclusive hold gone, CreateAlways gets through and the seven bytes become none.
  holder.Close();
  SharedFile file = SharedFile::Open(path_, A::ReadWrite, S::DenyWrite, FileCreation::CreateAlways);
  EXPECT_EQ(file.Size(), 0u);
}

TEST_F(FileShareTest, LocksHoldAcrossProcessesAndEndWithTheHolder) {
  // Two pipes keep the processes in step without sleeping: the child sends a byte once it holds
  // the file, and the parent sends one when it has finished trying.
  int to_child[2], to_parent[2];
  ASSERT_EQ(::pipe(to_child), 0);
  ASSERT_EQ(::pipe(to_parent), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Opened after the fork, so the hold is the child's own and not a descriptor shared with the
    // parent.
    SharedFile file = SharedFile::Open(path_, A::ReadWrite, S::DenyWrite);
    char c = 'r';
    (void)!::write(to_parent[1], &c, 1);
    (void)!::read(to_child[0], &c, 1);  // hold until told
    ::_exit(0);
  }
  char c;
  // Without this wait the parent could try the file before the child holds it, and the refusal
  // below would depend on timing.
  ASSERT_EQ(::read(to_parent[0], &c, 1), 1);
  EXPECT_THROW(SharedFile::Open(path_, A::Write, S::DenyNone), SharingViolation);
  EXPECT_NO_THROW(SharedFile::Open(path_, A::Read, S::DenyNone));
  ASSERT_EQ(::write(to_child[1], &c, 1), 1);
  int status;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // The child left through _exit, which runs no destructors, so its hold ended only because the
  // kernel closed its descriptors. Waiting for the child comes first, since an exclusive open
  // would be refused while it still held the file.
  EXPECT_NO_THROW(SharedFile::Open(path_, A::Write, S::Exclusive));
  for (int fd : {to_child[0], to_child[1], to_parent[0], to_parent[1]}) ::close(fd);
}

TEST_F(FileShareTest, ReadsWritesAndCreation) {
  EXPECT_THROW(SharedFile::Open(data_ + "/missing", A::Read, S::DenyNone), SystemError);
  // CreateNew demands that the file is absent, and the set-up has already written this one.
  EXPECT_THROW(SharedFile::Open(path_, A::ReadWrite, S::DenyNone, FileCreation::CreateNew),
               SystemError);
  SharedFile file =
      SharedFile::Open(data_ + "/new", A::ReadWrite, S::DenyWrite, FileCreation::CreateNew);
  struct stat st;
  ASSERT_EQ(::fstat(file.Fd(), &st), 0);
  // The mask drops the file type bits. Only the owner gets access, and a common umask such as 022
  // takes nothing away from 0600.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  file.Write("hello", 5);
  file.Flush();
  // Offset 1 skips the "h", so the four bytes read next are "ello".
  EXPECT_EQ(file.Seek(1, SEEK_SET), 1u);
  char buffer[4];
  file.ReadExact(buffer, 4);
  EXPECT_EQ(std::string(buffer, 4), "ello");
  // The position is now 5, the end of the file, so a request for one more byte must fail instead
  // of returning short.
  EXPECT_THROW(file.ReadExact(buffer, 1), SystemError);
  file.Truncate(2);
  EXPECT_EQ(file.Size(), 2u);
  file.Close();
}

// Anything but a regular file is refused at once, whatever the access: a FIFO without a writer
// must not block the opener (a folder scan would hang on it for good). Each open runs in a child
// that an alarm ends, so a hang fails the test instead of stopping the run.
TEST_F(FileShareTest, SpecialFilesAreRefusedWithoutWaiting) {
  const std::string fifo = data_ + "/pipe.pwd";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string socket_path = data_ + "/socket.pwd";
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The strict comparison leaves room for the terminating NUL, which the copy below includes.
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
  // Binding creates the socket's entry in the folder; listening is not needed for that.
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const std::string folder = data_ + "/folder.pwd";
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  const std::string dangling = data_ + "/dangling.pwd";
  ASSERT_EQ(::symlink((data_ + "/nowhere").c_str(), dangling.c_str()), 0);

  const struct {
    const char* name;
    std::string path;
  } cases[] = {
      {"FIFO", fifo},
      {"socket", socket_path},
      {"directory", folder},
      {"/dev/zero", "/dev/zero"},
      {"dangling symlink", dangling},
  };
  // The accesses meet a FIFO differently: a blocking open for reading waits for a writer and one
  // for writing waits for a reader, while on Linux a read-write open succeeds at once. That last
  // one can only be refused by looking at the file type.
  const struct {
    A access;
    S share;
  } opens[] = {{A::Read, S::DenyNone}, {A::ReadWrite, S::DenyWrite}, {A::Write, S::DenyNone}};
  for (const auto& c : cases) {
    for (const auto& o : opens) {
      SCOPED_TRACE(::testing::Message() << c.name << " access " << static_cast<int>(o.access));
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        ::alarm(5);
        // The child answers by exit status, because a test failure recorded in it would not reach
        // the parent. Leaving through _exit also keeps it from running on into the fixture's
        // teardown.
        try {
          SharedFile file = SharedFile::Open(c.path, o.access, o.share);
          char byte;
          (void)file.Read(&byte, 1);
          ::_exit(1);  // opened
        } catch (const SystemError&) {
          ::_exit(0);  // refused
        }
        ::_exit(2);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      // Checked before the exit status, which means something only when the child ended by itself;
      // SIGALRM ends a hanging one after five seconds.
      ASSERT_FALSE(WIFSIGNALED(status)) << "the open hung";
      EXPECT_EQ(WEXITSTATUS(status), 0) << "the open succeeded";
    }
    // An entry that cannot be opened is no sharing conflict. This call runs in the parent without
    // an alarm, so it must not block either.
    EXPECT_FALSE(SharedFile::WouldConflict(c.path, A::Read, S::DenyNone)) << c.name;
  }
  ::close(listener);
  // A regular file still opens, and reads as it should (the open's non-blocking flag is gone).
  SharedFile file = SharedFile::Open(path_, A::Read, S::DenyNone);
  EXPECT_EQ(::fcntl(file.Fd(), F_GETFL) & O_NONBLOCK, 0);
  // Seven bytes are the whole of "content"; no terminating NUL is stored or read.
  char buffer[7];
  file.ReadExact(buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer, sizeof buffer), "content");
}

}  // namespace
}  // namespace pelorin
