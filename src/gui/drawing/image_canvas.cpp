/*
 * Draws through a Canvas on a QPainter that paints into an image held in memory. Finish ends that
 * chain and hands out the picture.
 */
#include "gui/drawing/image_canvas.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <stdexcept>

#include "gui/application/qt_internal.h"
#include "gui/drawing/canvas.h"

namespace pelorin::gui {

// Members are destroyed in reverse order, so the image must stay first: the painter draws into it
// until the end.
struct ImageCanvas::Impl {
  QImage image;
  QPainter painter;
  std::unique_ptr<Canvas> canvas;
};

ImageCanvas::ImageCanvas(int width, int height, Color background)
    : impl_(std::make_unique<Impl>()) {
  // At least one pixel each way, because a painter cannot begin on a null image.
  impl_->image = QImage(std::max(width, 1), std::max(height, 1), QImage::Format_ARGB32);
  impl_->image.fill(detail::ToQColor(background));
  impl_->painter.begin(&impl_->image);
  impl_->painter.setRenderHint(QPainter::TextAntialiasing);
  impl_->canvas = std::make_unique<Canvas>(impl_->painter);
}

ImageCanvas::~ImageCanvas() {
  impl_->canvas.reset();
  if (impl_->painter.isActive()) impl_->painter.end();
}

Canvas& ImageCanvas::GetCanvas() {
  if (!impl_->canvas) throw std::logic_error("The image canvas is finished.");
  return *impl_->canvas;
}

Image ImageCanvas::Finish() {
  impl_->canvas.reset();
  // Ended only once, so a second Finish returns the same picture.
  if (impl_->painter.isActive()) impl_->painter.end();
  return Image::FromNative(impl_->image);
}

}  // namespace pelorin::gui
