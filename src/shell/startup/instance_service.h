#pragma once

#include <memory>
#include <string>

#include "platform/instance/instance_protocol.h"

namespace pelorin {
class InstanceListener;
namespace gui {
class FdWatch;
}
}  // namespace pelorin

namespace pelorin::shell {

// Where the running first instance of the user is found: the socket named after the
// application window's class and title.
inline constexpr const char kAppWindowClass[] = "obj_App";
inline constexpr const char kAppTitle[] = "Pelorin";
std::string AppInstanceSocketPath();

// The messages a first instance takes from a second one: the restore and mobile-device
// messages, the browser-side commands, and "add" and "sync" as WM_COPYDATA blocks.
InstanceMessageFilter AppInstanceFilter();

// The first instance's end of the socket for the life of the object: what arrives is handed to
// the application window on the GUI thread, sent requests answered with its result.
class InstanceService {
 public:
  // Nullptr when another instance answers at the socket.
  static std::unique_ptr<InstanceService> Start();
  ~InstanceService();
  InstanceService(const InstanceService&) = delete;
  InstanceService& operator=(const InstanceService&) = delete;

 private:
  explicit InstanceService(std::unique_ptr<InstanceListener> listener);
  std::unique_ptr<InstanceListener> listener_;
  std::unique_ptr<gui::FdWatch> watch_;
};

// Hands a message to the application window as a request from a second instance asks: posted,
// sent (the result is the reply), or the active window brought to the front (reply 0).
int64_t DeliverInstanceRequest(const InstanceRequest& request);

}  // namespace pelorin::shell
