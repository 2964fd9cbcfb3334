#pragma once

// What the other folders call of printing through report templates, export and import of text
// files, as the main window calls them. Operations are added here as their callers are built; each
// has a body that says the service is missing, so a fake needs to override only what its test uses.

namespace pelorin::gui {

class ReportServices {
 public:
  virtual ~ReportServices() = default;
};

}  // namespace pelorin::gui
