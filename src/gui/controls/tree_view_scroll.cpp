/*
 * Moves the tree's horizontal scroll bar to its minimum, and does nothing when the native widget
 * is no QAbstractItemView.
 */
#include "gui/controls/tree_view_scroll.h"

#include <QAbstractItemView>
#include <QScrollBar>

#include "gui/controls/tree_view.h"

namespace pelorin::gui {

void ScrollTreeToLeft(TreeView& tree) {
  if (auto* view = qobject_cast<QAbstractItemView*>(tree.Native())) {
    view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->minimum());
  }
}

}  // namespace pelorin::gui
