#pragma once

namespace pelorin::shell {

struct MainFormHandlers;

// Drag and drop in the main window: the tree's and the record list's item drags, the drop
// target for files from other programs, the drag's scroll timer and the message that hands
// dropped files to the record editing.
void InstallDragDropHandlers(MainFormHandlers& h);

}  // namespace pelorin::shell
