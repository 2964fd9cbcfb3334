#include "shell/editing/edit_record.h"

namespace pelorin::shell {

// Placeholder until record editing is built: nothing is created or changed.
TPwdPassword* EditRecord(EditMode, std::string_view, TPwdFolder*, const std::vector<std::string>*,
                         DialogChoice, TPwdPassword*, gui::ListView*, gui::TreeView*) {
  return nullptr;
}

}  // namespace pelorin::shell
