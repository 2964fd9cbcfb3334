#pragma once

#include <cstdint>

#include "gui/drawing/geometry.h"

namespace pelorin::gui {
class Control;
class TreeNode;
}  // namespace pelorin::gui

namespace pelorin::shell {

class TMainForm;

// Start of a folder drag from the tree's node: the node is selected; true when the drag began
// (drags allowed and the node stands for a database or folder). Holds off the automatic
// refresh until the drag ends.
bool TreeBeginDrag(TMainForm& mf, gui::TreeNode& node);
// Start of a record drag from the list: true when it began (drags allowed and the tree's
// selected node stands for a database or folder).
bool RecordListBeginDrag(TMainForm& mf);

// The drag-over test of both drags at a screen point: true when the tree node there takes the
// drop (it is shown as the drop target). `stop` ends the drag; it is set when no drag runs.
bool TreeDragOver(TMainForm& mf, gui::Point screen_point, bool& stop);
// Escape during a drag: the drag ends without a drop and the automatic refresh goes on.
void CancelDrag(TMainForm& mf);
// The 100 ms timer of a drag: near the top or bottom edge of the tree, it scrolls one line.
void AutoScrollTick(TMainForm& mf);

// What lies under a screen point: the tree's node or the record list's row.
struct PointTarget {
  gui::TreeNode* node = nullptr;  // the tree: nullptr for none
  int row = -1;                   // the record list: -1 for none
};
// True when the point lies over the control (the tree or the record list; any other control
// gives false), with what is there.
bool ItemAtPoint(TMainForm& mf, gui::Point screen_point, const gui::Control& control,
                 PointTarget& target);

}  // namespace pelorin::shell
