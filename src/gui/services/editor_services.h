#pragma once

// What the other folders call of the record window and the editing dialogs, the column lists, the
// password generator and the change-log window, as the shell and the reports call them. Operations
// are added here as their callers are built; each has a body that says the service is missing, so a
// fake needs to override only what its test uses.

namespace pelorin::gui {

class EditorServices {
 public:
  virtual ~EditorServices() = default;
};

}  // namespace pelorin::gui
