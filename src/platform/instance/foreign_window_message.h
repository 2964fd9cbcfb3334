#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/checked_io.h"

namespace pelorin {

// Posting a window message to a window (or a thread) of ANOTHER process, such as the browser
// window that a browser-side request named by its 32-bit handle. Each window or thread that
// wants such messages has an inbox: a Unix datagram socket of this user in the instance-socket
// folder (InstanceSocketFolder, mode 0700), named "window-<8 hex digits>" or
// "thread-<8 hex digits>". A post is one datagram that never blocks; the inbox takes only
// datagrams of this user's processes (SCM_CREDENTIALS) in the exact layout below.
//
// Datagram (little-endian, 24 bytes): "PWMS", the message number u32, wParam i64, lParam i64.

enum class ForeignTarget {
  kWindow,  // PostMessage to a window handle
  kThread,  // PostThreadMessage to a thread id
};

struct ForeignMessage {
  uint32_t message = 0;
  int64_t wparam = 0;
  int64_t lparam = 0;
  friend bool operator==(const ForeignMessage&, const ForeignMessage&) = default;
};

inline constexpr size_t kForeignMessageSize = 24;
std::string EncodeForeignMessage(const ForeignMessage& message);
// Nullopt unless `bytes` is exactly one message.
std::optional<ForeignMessage> DecodeForeignMessage(const std::string& bytes);

// The inbox path of a window or thread.
std::string ForeignInboxPath(ForeignTarget target, uint32_t id);

// Queues the message at the window's or thread's inbox; false when there is no such inbox, its
// owner is gone or its queue is full (as PostMessage fails for a window that no longer exists).
[[nodiscard]] bool PostForeignMessage(ForeignTarget target, uint32_t id,
                                      const ForeignMessage& message);

// Whether a live inbox answers for the window (one that the message could reach).
[[nodiscard]] bool ForeignWindowExists(uint32_t window);

// The windows whose inbox answers, the longest-standing first (the stand-in of a walk of the
// top-level windows from the bottom of the Z order upward).
std::vector<uint32_t> ListForeignWindows();

// The receiving end, as a browser-side process (or a test's peer) holds it. Takes over a stale
// inbox left by an ended process; the inbox is removed on destruction.
class ForeignMessageInbox {
 public:
  // Throws SystemError when the inbox cannot be made, or when a live one exists already.
  static std::unique_ptr<ForeignMessageInbox> Listen(ForeignTarget target, uint32_t id);
  ~ForeignMessageInbox();
  ForeignMessageInbox(const ForeignMessageInbox&) = delete;
  ForeignMessageInbox& operator=(const ForeignMessageInbox&) = delete;

  // Readable when messages wait; for the owner's event loop.
  int Fd() const { return fd_.Get(); }
  // The next waiting message of this user's processes, waiting at most `milliseconds` (0: only
  // what waits now); datagrams of others or in another layout are dropped on the way.
  std::optional<ForeignMessage> Receive(uint32_t milliseconds = 0);
  // Datagrams dropped so far.
  int DroppedCount() const { return dropped_; }

 private:
  ForeignMessageInbox(std::string path, UniqueFd fd) : path_(std::move(path)), fd_(std::move(fd)) {}
  std::string path_;
  UniqueFd fd_;
  int dropped_ = 0;
};

}  // namespace pelorin
