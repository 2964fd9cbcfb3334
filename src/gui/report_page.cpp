/*
 * Records drawing into a QPicture through a painter and canvas, then replays it scaled onto
 * another canvas or into an image. The canvas pointer doubles as the recording state: it is set by
 * the constructor and cleared by Close. Play closes the recording itself, and Render goes through
 * Play, so callers need no explicit Close.
 */
#include "gui/report_page.h"

#include <QImage>
#include <QPainter>
#include <QPicture>
#include <cmath>
#include <stdexcept>

#include "gui/canvas.h"
#include "gui/image_canvas.h"

namespace pelorin::gui {

// Member order matters: destruction runs in reverse, so the canvas goes before the painter it
// draws with, and the painter before its picture.
struct ReportPage::Impl {
  Size size;
  QPicture picture;
  QPainter painter;
  std::unique_ptr<Canvas> canvas;
};

ReportPage::ReportPage(Size size) : impl_(std::make_unique<Impl>()) {
  impl_->size = size;
  impl_->picture.setBoundingRect(QRect(0, 0, size.width, size.height));
  if (!impl_->painter.begin(&impl_->picture)) {
    throw std::runtime_error("Cannot record a report page.");
  }
  impl_->canvas = std::make_unique<Canvas>(impl_->painter);
}

ReportPage::~ReportPage() { Close(); }

Size ReportPage::PageSize() const { return impl_->size; }

bool ReportPage::Recording() const { return impl_->canvas != nullptr; }

Canvas& ReportPage::GetCanvas() {
  if (!impl_->canvas) throw std::logic_error("The report page is closed.");
  return *impl_->canvas;
}

void ReportPage::Close() {
  if (!impl_->canvas) return;
  impl_->canvas.reset();
  impl_->painter.end();
  // The frame is the whole page, whatever was drawn on it.
  impl_->picture.setBoundingRect(QRect(0, 0, impl_->size.width, impl_->size.height));
}

void ReportPage::Play(Canvas& canvas, const Rect& target) {
  Close();
  // An empty page draws nothing, which also keeps the divisions below from dividing by zero.
  if (impl_->size.width <= 0 || impl_->size.height <= 0) return;
  QPainter& painter = canvas.Native();
  painter.save();
  painter.translate(target.left, target.top);
  painter.scale(static_cast<double>(target.Width()) / impl_->size.width,
                static_cast<double>(target.Height()) / impl_->size.height);
  // Set after the scaling, so the clip is in page pixels; intersecting keeps any clip the canvas
  // already had.
  painter.setClipRect(QRect(0, 0, impl_->size.width, impl_->size.height), Qt::IntersectClip);
  painter.drawPicture(0, 0, impl_->picture);
  painter.restore();
}

Image ReportPage::Render(int width, int height, double pixel_ratio) {
  const double ratio = pixel_ratio > 0 ? pixel_ratio : 1.0;
  width = static_cast<int>(std::lrint(width * ratio));
  height = static_cast<int>(std::lrint(height * ratio));
  Image image;
  // Compares device pixels: 400 wide at ratio 2 is 800, so a page 2400 wide is drawn in full and
  // shrunk.
  if (width < impl_->size.width) {
    ImageCanvas full(impl_->size.width, impl_->size.height);
    Play(full.GetCanvas(), Rect{0, 0, impl_->size.width, impl_->size.height});
    image = full.Finish().Scaled(width, height);
  } else {
    ImageCanvas direct(width, height);
    Play(direct.GetCanvas(), Rect{0, 0, width, height});
    image = direct.Finish();
  }
  if (ratio == 1.0) return image;
  QImage scaled = image.Native();
  scaled.setDevicePixelRatio(ratio);
  return Image::FromNative(scaled);
}

}  // namespace pelorin::gui
