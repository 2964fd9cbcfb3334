/*
 * Converts a screen position into the coordinates of the control's native widget with Qt's own
 * mapping.
 */
#include "gui/controls/screen_to_client.h"

#include <QWidget>

#include "gui/controls/control.h"

namespace pelorin::gui {

Point ScreenToClient(const Control& control, Point screen_point) {
  const QPoint local = control.Native()->mapFromGlobal(QPoint(screen_point.x, screen_point.y));
  return Point{local.x(), local.y()};
}

}  // namespace pelorin::gui
