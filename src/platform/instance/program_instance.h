#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files/checked_io.h"
#include "platform/instance/instance_protocol.h"

namespace pelorin {

// The folder of the user's instance sockets: the user's runtime folder (UserRuntimeFolder).
std::string InstanceSocketFolder();
// The socket a first instance listens on, named after its window class and title.
std::string InstanceSocketPath(std::string_view window_class, std::string_view title);

// A running first instance, found by connecting to its socket. Every request is a connection of
// its own.
class InstanceLink {
 public:
  // Nullopt when nobody listens at `path` (no socket, or a socket left by an instance that
  // ended).
  static std::optional<InstanceLink> Find(const std::string& path);

  // Sends a message and waits for the reply; with no time-out the wait lasts as long as the
  // receiver needs (it may show dialogs first). Nullopt when the instance went away, refused the
  // request or did not answer in time.
  using Timeout = std::optional<std::chrono::milliseconds>;
  [[nodiscard]] std::optional<int64_t> Send(uint32_t msg, int64_t wparam, int64_t lparam,
                                            Timeout timeout = std::nullopt) const;
  // WM_COPYDATA: a data block of `kind`; `data` must end with its NUL.
  [[nodiscard]] std::optional<int64_t> SendCopyData(uint32_t kind, const std::string& data,
                                                    Timeout timeout = std::nullopt) const;
  // Queues a message without waiting; false when it could not be handed over.
  [[nodiscard]] bool Post(uint32_t msg, int64_t wparam, int64_t lparam) const;
  // Asks the instance to bring its active window to the front; false when it did not answer.
  [[nodiscard]] bool BringToFront(Timeout timeout = std::nullopt) const;

  const std::string& Path() const { return path_; }

 private:
  explicit InstanceLink(std::string path) : path_(std::move(path)) {}
  std::optional<int64_t> Request(const InstanceRequest& request, bool wait_reply,
                                 Timeout timeout) const;
  std::string path_;
};

// The listening side of a first instance. Requests are served one connection at a time by a
// handler on the caller's thread: only peers of this user, only messages of the filter, a data
// block within the cap and ending with NUL.
class InstanceListener {
 public:
  // Takes the endpoint at `path`: a socket that nobody answers is removed and replaced. Nullptr
  // when another instance answers there.
  static std::unique_ptr<InstanceListener> Listen(const std::string& path,
                                                  InstanceMessageFilter filter);
  ~InstanceListener();
  InstanceListener(const InstanceListener&) = delete;
  InstanceListener& operator=(const InstanceListener&) = delete;

  // Readable when connections wait; for the caller's event loop.
  int Fd() const { return fd_.Get(); }

  // The reply of a sent request (posted requests are not answered).
  using Handler = std::function<int64_t(const InstanceRequest&)>;
  // Accepts and serves every connection that waits now. A request that is incomplete after
  // `read_timeout`, malformed or outside the filter, and any peer of another user, is dropped.
  void ServePending(const Handler& handler,
                    std::chrono::milliseconds read_timeout = std::chrono::milliseconds(2000));
  // Connections dropped so far (peers of other users, bad requests).
  int DroppedCount() const { return dropped_.load(); }

 private:
  InstanceListener(std::string path, UniqueFd fd, ino_t inode, InstanceMessageFilter filter);
  bool ServeOne(int connection, const Handler& handler, std::chrono::milliseconds read_timeout);

  std::string path_;
  UniqueFd fd_;
  ino_t inode_;
  InstanceMessageFilter filter_;
  // Counted by the serving thread, read by others.
  std::atomic<int> dropped_{0};
};

}  // namespace pelorin
