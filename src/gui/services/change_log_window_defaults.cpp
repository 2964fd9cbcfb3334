// Default bodies of the change-log window's and the database properties' operations of the shell
// service: without the shell there are no action names, nothing to save, no main window to show
// an item in and no Options dialog.
#include <string>
#include <vector>

#include "gui/services/shell_services.h"

namespace pelorin::gui {

const std::vector<std::string>& ShellServices::ActionNames() {
  static const std::vector<std::string> none;
  return none;
}
void ShellServices::SaveIfModified(TPwdBase&) {}
void ShellServices::LocateItem(TPwdBase&, TPwdItem&) {}
gui::ImageList* ShellServices::ToolbarImages16() { return nullptr; }
bool ShellServices::ShowOptions(uint8_t) { return false; }

}  // namespace pelorin::gui
