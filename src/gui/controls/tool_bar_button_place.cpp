/*
 * Finds a button's widget through the bar's action list, whose order follows ToolBar's numbering,
 * and maps its lower left corner to the screen.
 */
#include "gui/controls/tool_bar_button_place.h"

#include <QAction>
#include <QToolBar>

#include "gui/controls/tool_bar.h"

namespace pelorin::gui {

Point ToolBarButtonLowerLeft(const ToolBar& toolbar, int index) {
  auto* bar = static_cast<QToolBar*>(toolbar.Native());
  const QList<QAction*> actions = bar->actions();
  QWidget* button = index >= 0 && index < actions.size()
                        ? bar->widgetForAction(actions[static_cast<qsizetype>(index)])
                        : nullptr;
  QWidget* origin = button != nullptr && button->isVisible() ? button : bar;
  // With a height of 29, y is 29: the row just below the widget.
  const QPoint at = origin->mapToGlobal(QPoint(0, origin->height()));
  return Point{at.x(), at.y()};
}

}  // namespace pelorin::gui
