/*
 * Pieces a picture together from the parts of the rectangle that lie on each screen, over a white
 * ground.
 */
#include "gui/desktop/screen_grab.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

namespace pelorin::gui {

Image GrabScreenRect(const Rect& rect) {
  if (rect.IsEmpty()) {
    return Image();
  }
  QImage picture(rect.Width(), rect.Height(), QImage::Format_RGB32);
  picture.fill(Qt::white);
  const QRect wanted(rect.left, rect.top, rect.Width(), rect.Height());
  QPainter painter(&picture);
  for (QScreen* screen : QGuiApplication::screens()) {
    const QRect part = screen->geometry().intersected(wanted);
    if (part.isEmpty()) {
      continue;
    }
    // grabWindow takes coordinates relative to the screen and gives device pixels.
    const QRect local = part.translated(-screen->geometry().topLeft());
    const QPixmap grabbed =
        screen->grabWindow(0, local.x(), local.y(), local.width(), local.height());
    if (grabbed.isNull()) {
      continue;
    }
    // The target rectangle scales device pixels back to logical size: for a rectangle 100 wide
    // from x 1900 and a screen starting at 1920, the part lands at x 20, 80 wide, even if the grab
    // is 160 pixels wide.
    painter.drawPixmap(QRect(part.topLeft() - wanted.topLeft(), part.size()), grabbed);
  }
  painter.end();
  return Image::FromNative(picture);
}

}  // namespace pelorin::gui
