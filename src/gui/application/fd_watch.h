#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

namespace pelorin::gui {

// Calls a handler on the GUI thread whenever a file descriptor (a listening socket, a pipe)
// becomes readable, for as long as the object lives. The descriptor stays the caller's.
class FdWatch {
 public:
  FdWatch(int fd, std::function<void()> on_readable);
  ~FdWatch();
  FdWatch(const FdWatch&) = delete;
  FdWatch& operator=(const FdWatch&) = delete;

 private:
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace pelorin::gui
