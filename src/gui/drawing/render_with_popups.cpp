/*
 * Grabs the control's window and each visible pop-up into pixmaps of their own and paints them
 * onto one white picture. Positions stay in global screen coordinates until the painting, which
 * subtracts the top-left corner of the united area.
 */
#include "gui/drawing/render_with_popups.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QWidget>
#include <vector>

#include "gui/application/qt_internal.h"
#include "gui/controls/control.h"

namespace pelorin::gui {

bool RenderWithPopupsToPng(Control& control, const std::string& path) {
  QWidget* window = control.Native();
  window->ensurePolished();
  const QPixmap base = window->grab();
  if (base.isNull()) return false;
  const QPoint origin = window->mapToGlobal(QPoint(0, 0));
  QRect area(origin, window->size());
  std::vector<QWidget*> popups;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top != window && top->isVisible() && top->windowType() == Qt::Popup) {
      popups.push_back(top);
      area = area.united(top->frameGeometry());
    }
  }
  const qreal ratio = base.devicePixelRatio();
  // Pixmap sizes count device pixels: at ratio 2 an area of 300x200 needs 600x400.
  QPixmap picture(area.size() * ratio);
  picture.setDevicePixelRatio(ratio);
  picture.fill(Qt::white);
  {
    // The painter must end before the picture is saved, hence the inner block.
    QPainter painter(&picture);
    painter.drawPixmap(origin - area.topLeft(), base);
    for (QWidget* popup : popups) {
      painter.drawPixmap(popup->frameGeometry().topLeft() - area.topLeft(), popup->grab());
    }
  }
  return picture.save(detail::ToQt(path), "PNG");
}

}  // namespace pelorin::gui
