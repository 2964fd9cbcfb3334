#pragma once

// What the other folders call of the hook glue, the browser requests, the installers and autorun,
// synchronisation and the mobile-device settings, as the shell calls them. Operations are added
// here as their callers are built; each has a body that says the service is missing, so a fake
// needs to override only what its test uses.

namespace pelorin::gui {

class IntegrationServices {
 public:
  virtual ~IntegrationServices() = default;
};

}  // namespace pelorin::gui
