// Window messages posted to another process's window or thread: the datagram layout, delivery
// in order to the named inbox, inboxes whose owner ended, and what the inbox refuses.
#include "platform/instance/foreign_window_message.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "crypto/exception.h"
#include "platform/instance/registered_message.h"
#include "support/child_process.h"
#include "support/shared_objects_test.h"

namespace pelorin {
namespace {

// gtest builds a fresh fixture for each test, so objects_ is set up before the body runs and torn
// down after it. Its RuntimeFolder() is the folder the inbox paths lie in.
class ForeignWindowMessageTest : public ::testing::Test {
 protected:
  testing::ScopedSharedObjects objects_;
};

// Sends raw bytes to an inbox, as a peer that does not follow the layout would.
bool SendRaw(const std::string& path, const std::string& bytes) {
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address starts zeroed and the copy stops one byte short of the array, so the path stays
  // terminated; a longer path would be cut.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  const ssize_t sent = ::sendto(fd, bytes.data(), bytes.size(), 0,
                                reinterpret_cast<const sockaddr*>(&address), sizeof address);
  ::close(fd);
  // A datagram is sent whole or not at all. A failed socket or send yields -1, which matches no
  // size, so it comes back as false.
  return sent == static_cast<ssize_t>(bytes.size());
}

TEST_F(ForeignWindowMessageTest, TheLayoutIsLittleEndianAndOnlyExactMessagesDecode) {
  const ForeignMessage message{0xC123, -2, 0x0102030405060708};
  const std::string bytes = EncodeForeignMessage(message);
  // The checks below cut and index fixed offsets, so a wrong size has to end the test here.
  ASSERT_EQ(bytes.size(), kForeignMessageSize);
  // 0xC123 is stored low byte first as 23 C1 right after the four letters. At offset 8, -2 takes
  // eight bytes in two's complement, FE and then seven times FF. At offset 16 the lowest byte of
  // 0x0102030405060708 comes first, 08.
  EXPECT_EQ(bytes.substr(0, 6), std::string("PWMS\x23\xC1", 6));
  EXPECT_EQ(bytes.substr(8, 8), std::string("\xFE\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 8));
  EXPECT_EQ(static_cast<unsigned char>(bytes[16]), 0x08);
  EXPECT_EQ(DecodeForeignMessage(bytes), message);
  std::string wrong_magic = bytes;
  wrong_magic[0] = 'X';
  // One cut short, one a byte too long, one with a wrong first letter and one empty: each must
  // yield no message.
  for (const std::string& bad : {bytes.substr(0, 23), bytes + "x", wrong_magic, std::string()}) {
    EXPECT_FALSE(DecodeForeignMessage(bad)) << bad.size();
  }
}

TEST_F(ForeignWindowMessageTest, MessagesReachTheWindowOrThreadInOrderFromAnotherProcess) {
  std::unique_ptr<ForeignMessageInbox> window =
      ForeignMessageInbox::Listen(ForeignTarget::kWindow, 0x00010A2B);
  // Window and thread share one number here, which shows that the kind is part of an inbox's
  // identity.
  std::unique_ptr<ForeignMessageInbox> thread =
      ForeignMessageInbox::Listen(ForeignTarget::kThread, 0x00010A2B);
  // The number is written as eight lower-case hex digits, padded with zeros.
  EXPECT_EQ(ForeignInboxPath(ForeignTarget::kWindow, 0x00010A2B),
            objects_.RuntimeFolder() + "/pelorin/window-00010a2b");
  const pid_t child = testing::Spawn([] {
    bool sent = PostForeignMessage(ForeignTarget::kWindow, 0x00010A2B, {0xC001, 5, 0});
    // The call stands before "&& sent", so a failed post does not skip the later ones; the result
    // is still false if one of them failed.
    sent = PostForeignMessage(ForeignTarget::kWindow, 0x00010A2B, {0xC001, 4, 1}) && sent;
    sent = PostForeignMessage(ForeignTarget::kThread, 0x00010A2B, {0xC002, 6, 77}) && sent;
    return sent ? 0 : 2;
  });
  // The child has ended before the first Receive, so its posts are already queued.
  ASSERT_EQ(testing::ExitCode(child), 0);
  EXPECT_EQ(window->Receive(5000), (ForeignMessage{0xC001, 5, 0}));
  EXPECT_EQ(window->Receive(5000), (ForeignMessage{0xC001, 4, 1}));
  // With a wait of 0 this asks whether anything is left. The message for the thread must not turn
  // up in the window's inbox.
  EXPECT_EQ(window->Receive(0), std::nullopt);
  EXPECT_EQ(thread->Receive(5000), (ForeignMessage{0xC002, 6, 77}));
  // Another live inbox for the same window cannot be made.
  EXPECT_THROW(ForeignMessageInbox::Listen(ForeignTarget::kWindow, 0x00010A2B), Exception);
}

TEST_F(ForeignWindowMessageTest, AWindowWhoseOwnerEndedIsGoneAndItsInboxCanBeTakenOver) {
  // No inbox was made for window 7, and posting to it is reported by the return value, not by an
  // exception.
  EXPECT_FALSE(PostForeignMessage(ForeignTarget::kWindow, 7, {0xC001, 5, 0}));
  std::unique_ptr<ForeignMessageInbox> first =
      ForeignMessageInbox::Listen(ForeignTarget::kWindow, 1);
  std::unique_ptr<ForeignMessageInbox> second =
      ForeignMessageInbox::Listen(ForeignTarget::kWindow, 2);
  EXPECT_EQ(ListForeignWindows(), (std::vector<uint32_t>{1, 2}));
  // An owner that ended without removing its inbox leaves a socket nobody reads.
  const pid_t child = testing::Spawn([] {
    // release() gives up the pointer, so no destructor runs in the child and the socket file stays
    // behind when it exits.
    static_cast<void>(ForeignMessageInbox::Listen(ForeignTarget::kWindow, 3).release());
    return 0;
  });
  ASSERT_EQ(testing::ExitCode(child), 0);
  struct stat info {};
  // The file is still there, so the next checks deal with a dead inbox, not with a missing path.
  ASSERT_EQ(::lstat(ForeignInboxPath(ForeignTarget::kWindow, 3).c_str(), &info), 0);
  EXPECT_FALSE(ForeignWindowExists(3));
  EXPECT_FALSE(PostForeignMessage(ForeignTarget::kWindow, 3, {0xC001, 5, 0}));
  EXPECT_EQ(ListForeignWindows(), (std::vector<uint32_t>{1, 2}));
  std::unique_ptr<ForeignMessageInbox> taken =
      ForeignMessageInbox::Listen(ForeignTarget::kWindow, 3);
  // The same post that was refused above now arrives, since the new inbox took over the path.
  EXPECT_TRUE(PostForeignMessage(ForeignTarget::kWindow, 3, {0xC001, 5, 0}));
  EXPECT_TRUE(taken->Receive(5000));
  // Destroying the object is the orderly end: window 1 leaves the list, while 2 and 3 are still
  // held by second and taken.
  first.reset();
  EXPECT_FALSE(ForeignWindowExists(1));
  EXPECT_EQ(ListForeignWindows(), (std::vector<uint32_t>{2, 3}));
}

TEST_F(ForeignWindowMessageTest, DatagramsInAnotherLayoutAreDroppedAndTheNextMessageStillComes) {
  std::unique_ptr<ForeignMessageInbox> inbox =
      ForeignMessageInbox::Listen(ForeignTarget::kWindow, 9);
  const std::string path = ForeignInboxPath(ForeignTarget::kWindow, 9);
  const std::string good = EncodeForeignMessage({0xC001, 5, 0});
  ASSERT_TRUE(SendRaw(path, "short"));
  // This one begins with a valid message, so it must be judged by its full length and not by its
  // first bytes.
  ASSERT_TRUE(SendRaw(path, good + std::string(100, 'x')));
  ASSERT_TRUE(SendRaw(path, good));
  // One Receive call passes over both bad datagrams and returns the third; each of the two is
  // counted as dropped.
  EXPECT_EQ(inbox->Receive(5000), (ForeignMessage{0xC001, 5, 0}));
  EXPECT_EQ(inbox->DroppedCount(), 2);
}

TEST(RegisteredMessageTest, NumbersAreStableRegisteredRangeAndIgnoreCase) {
  const uint32_t action = RegisteredMessageNumber("Kestrix_HookAction");
  EXPECT_GE(action, 0xC000u);
  EXPECT_LE(action, 0xFFFFu);
  EXPECT_EQ(RegisteredMessageNumber("KESTRIX_HOOKACTION"), action);
  // An empty name gives 0, which lies outside the range from 0xC000 to 0xFFFF and so cannot be
  // mistaken for a registered number.
  EXPECT_EQ(RegisteredMessageNumber(""), 0u);
  // The value is part of the contract with the browser side: it may never change.
  EXPECT_EQ(action, 0xF18Fu);
  const char* names[] = {"Kestrix_HookAction", "TaskbarCreated", "Pelorin_Command"};
  for (const char* a : names) {
    for (const char* b : names) {
      // This compares pointers, which is enough to skip an entry paired with itself; the three
      // names give six ordered pairs.
      if (a != b) {
        EXPECT_NE(RegisteredMessageNumber(a), RegisteredMessageNumber(b)) << a << b;
      }
    }
  }
}

}  // namespace
}  // namespace pelorin
