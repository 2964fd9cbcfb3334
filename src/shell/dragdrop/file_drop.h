#pragma once

#include <string>
#include <vector>

#include "gui/drawing/geometry.h"

namespace pelorin::gui {
struct Message;
}

namespace pelorin::shell {

class TMainForm;

// Files dragged in from other programs onto the main window: a folder or database node of the
// tree, the record list's empty part (the selected folder) or a record's row.
void FilesDragEnter(TMainForm& mf);
// The drag left the window or was dropped: no target is shown any more.
void FilesDragLeave(TMainForm& mf);
// True when the files may be dropped at the screen point (the target is shown): a folder or
// database of an open database with rights "I" and "L", or a record with "U" and "L".
bool FilesDragOver(TMainForm& mf, gui::Point screen_point);
// The drop: the paths are kept as they are, and the main window is posted the message that
// makes a new record with them as attachments, or attaches them to the record.
void FilesDrop(TMainForm& mf, const std::vector<std::string>& paths, gui::Point screen_point);
// The main window's answer to that message; true when it was that message.
bool FilesDroppedMessage(TMainForm& mf, gui::Message& message);

}  // namespace pelorin::shell
