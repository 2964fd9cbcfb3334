#pragma once

// What the other folders call of the workspace of open databases (open, log on, save, lock, reload,
// close), the tree and the record list of the main window, as the editors, the integration and the
// reports call them. Operations are added here as their callers are built; each has a body that
// says the service is missing, so a fake needs to override only what its test uses.

namespace pelorin::gui {

class ShellServices {
 public:
  virtual ~ShellServices() = default;
};

}  // namespace pelorin::gui
