/*
 * Paints a small picture into a transparent square through a scaled painter: at size 32 one grid
 * unit covers two pixels.
 */
#include "gui/drawing/painted_picture.h"

#include <QImage>
#include <QPainter>

namespace pelorin::gui::detail {

Image PaintOnGrid(int size, const std::function<void(QPainter&)>& paint) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 16.0, size / 16.0);
  paint(p);
  p.end();
  return Image::FromNative(image);
}

}  // namespace pelorin::gui::detail
