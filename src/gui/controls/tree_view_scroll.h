#pragma once

namespace pelorin::gui {

class TreeView;

// Scrolls the tree to its left end (the start of the captions in view).
void ScrollTreeToLeft(TreeView& tree);

}  // namespace pelorin::gui
