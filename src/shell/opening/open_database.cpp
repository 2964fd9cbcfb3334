#include "shell/opening/open_database.h"

namespace pelorin::shell {

// Placeholder bodies until opening is built: nothing opens.
bool OpeningDatabase() { return false; }

bool OpenDatabase(TPwdBase&, gui::TreeView*, bool, std::string_view, bool, std::string_view) {
  return false;
}

void CheckOpenState(TPwdBase&, gui::TreeView*, bool, bool) {}

}  // namespace pelorin::shell
