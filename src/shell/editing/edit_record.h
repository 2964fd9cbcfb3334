#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pelorin::gui {
class ListView;
class TreeView;
}  // namespace pelorin::gui
namespace pelorin {
class TPwdFolder;
class TPwdPassword;
}  // namespace pelorin

namespace pelorin::shell {

enum class EditMode : bool { kCreate = false, kEdit = true };
enum class DialogChoice : bool { kShowDialog = false, kNoDialog = true };

// The single path that creates or changes a record: with kEdit it changes `record` (nullptr: the
// record of the list's first selected row), with kCreate it makes a record in `folder`. `values`
// are prepared "name=value" lines; `files` are attached. Returns the record, or nullptr when the
// user cancelled or an error occurred.
TPwdPassword* EditRecord(EditMode mode, std::string_view values, TPwdFolder* folder,
                         const std::vector<std::string>* files, DialogChoice dialog,
                         TPwdPassword* record, gui::ListView* list, gui::TreeView* tree);

}  // namespace pelorin::shell
