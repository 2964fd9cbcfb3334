/*
 * Records a report page as a QPicture and replays it onto a canvas, into an image or into a list
 * of the texts drawn. Recording starts in the constructor and callers draw through GetCanvas until
 * Close. Play, Render, DrawnTexts, Wipe and RecordedBytes close the page themselves, because the
 * recording is complete only after its painter has ended. DrawnTexts replays into a paint device
 * whose engine skips shapes and notes texts. Wipe overwrites the recording, and later replays draw
 * nothing.
 */
#include "gui/printing/report_page.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPicture>
#include <cmath>
#include <stdexcept>

#include "crypto/secure_wipe.h"
#include "gui/application/qt_internal.h"
#include "gui/drawing/canvas.h"
#include "gui/drawing/image_canvas.h"

namespace pelorin::gui {

namespace {

// A paint device that draws nothing and notes each text with its place and clipping.
class TextRecordingEngine : public QPaintEngine {
 public:
  explicit TextRecordingEngine(std::vector<DrawnText>& texts)
      : QPaintEngine(QPaintEngine::AllFeatures), texts_(texts) {}
  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  void updateState(const QPaintEngineState&) override {}
  void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
  void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
  // The engine claims every feature, so the painter hands it the shapes of cells (rectangles
  // among them) as paths: passed over like every other shape.
  void drawPath(const QPainterPath&) override {}
  void drawTextItem(const QPointF& p, const QTextItem& item) override {
    const QFontMetricsF metrics(item.font());
    // The point lies on the baseline, so the top is found by subtracting the ascent: a baseline at
    // 100 with an ascent of 12 gives a top of 88.
    const QRectF local(p.x(), p.y() - metrics.ascent(), metrics.horizontalAdvance(item.text()),
                       metrics.height());
    QPainter* painter = this->painter();
    const QTransform transform = painter->combinedTransform();
    // For rotated text this is the upright rectangle around it.
    const QRectF bounds = transform.mapRect(local);
    QRectF visible = bounds;
    if (painter->hasClipping()) {
      // The clipping is in the painter's logical coordinates and needs the same mapping as the
      // text before the two can be intersected.
      visible = visible.intersected(transform.mapRect(painter->clipBoundingRect()));
    }
    // Both to the nearest pixel: a glyph's advance reaching a fraction of a pixel past the
    // clipping shows no cut.
    texts_.push_back(DrawnText{detail::FromQt(item.text()), detail::FromQt(bounds.toRect()),
                               visible.isEmpty() ? Rect{} : detail::FromQt(visible.toRect())});
  }
  Type type() const override { return QPaintEngine::User; }

 private:
  // The caller's vector, which must outlive the engine.
  std::vector<DrawnText>& texts_;
};

class TextRecordingDevice : public QPaintDevice {
 public:
  TextRecordingDevice(Size size, std::vector<DrawnText>& texts) : size_(size), engine_(texts) {}
  ~TextRecordingDevice() override = default;
  QPaintEngine* paintEngine() const override { return &engine_; }

 protected:
  int metric(PaintDeviceMetric metric) const override {
    switch (metric) {
      case PdmWidth:
        return size_.width;
      case PdmHeight:
        return size_.height;
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY:
        // A fixed resolution keeps the device from depending on any screen.
        return 96;
      case PdmDepth:
        return 32;
      case PdmNumColors:
        return 1 << 24;
      case PdmDevicePixelRatio:
        return 1;
      case PdmDevicePixelRatioScaled:
        return static_cast<int>(devicePixelRatioFScale());
      default:
        return QPaintDevice::metric(metric);
    }
  }

 private:
  Size size_;
  // Mutable because paintEngine is const but must return a pointer to a non-const engine.
  mutable TextRecordingEngine engine_;
};

}  // namespace

struct ReportPage::Impl {
  Size size;
  // Needed because the picture keeps its size after wiping, so its length cannot tell that the
  // content is gone.
  bool wiped = false;
  // Stands before painter and canvas so that it is destroyed after both, which still refer to it.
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

// Zeroes the recording before its memory is released.
ReportPage::~ReportPage() { Wipe(); }

Size ReportPage::PageSize() const { return impl_->size; }

bool ReportPage::Recording() const { return impl_->canvas != nullptr; }

Canvas& ReportPage::GetCanvas() {
  if (!impl_->canvas) throw std::logic_error("The report page is closed.");
  return *impl_->canvas;
}

void ReportPage::Close() {
  // A null canvas marks a closed page, which makes repeated calls harmless.
  if (!impl_->canvas) return;
  impl_->canvas.reset();
  impl_->painter.end();
  // The frame is the whole page, whatever was drawn on it.
  impl_->picture.setBoundingRect(QRect(0, 0, impl_->size.width, impl_->size.height));
}

void ReportPage::Play(Canvas& canvas, const Rect& target) {
  Close();
  // The size check also prevents a division by zero in the scaling below.
  if (impl_->wiped || impl_->size.width <= 0 || impl_->size.height <= 0) return;
  QPainter& painter = canvas.Native();
  painter.save();
  // Moving before scaling keeps the target's offset unscaled. An 800 wide page in a 400 wide
  // target is then drawn at factor 0.5.
  painter.translate(target.left, target.top);
  painter.scale(static_cast<double>(target.Width()) / impl_->size.width,
                static_cast<double>(target.Height()) / impl_->size.height);
  // Set in page units after scaling, so drawing past the page edge is cut off; intersecting keeps
  // a clipping the canvas already has.
  painter.setClipRect(QRect(0, 0, impl_->size.width, impl_->size.height), Qt::IntersectClip);
  painter.drawPicture(0, 0, impl_->picture);
  painter.restore();
}

Image ReportPage::Render(int width, int height, double pixel_ratio) {
  const double ratio = pixel_ratio > 0 ? pixel_ratio : 1.0;
  // From here on the sizes are real pixels: 400 at ratio 2 becomes 800.
  width = static_cast<int>(std::lrint(width * ratio));
  height = static_cast<int>(std::lrint(height * ratio));
  Image image;
  // A result narrower than the page is drawn at full size and then shrunk as an image, while
  // others are replayed directly at their final size.
  if (width < impl_->size.width) {
    ImageCanvas full(impl_->size.width, impl_->size.height);
    Play(full.GetCanvas(), Rect{0, 0, impl_->size.width, impl_->size.height});
    Image page = full.Finish();
    image = page.Scaled(width, height);
    // The full-size intermediate shows the page's content, so it is cleared before release.
    page.Wipe();
  } else {
    ImageCanvas direct(width, height);
    Play(direct.GetCanvas(), Rect{0, 0, width, height});
    image = direct.Finish();
  }
  if (ratio == 1.0) return image;
  // A deep copy, so that wiping the image below leaves the returned pixels intact.
  QImage scaled = image.Native().copy();
  scaled.setDevicePixelRatio(ratio);
  image.Wipe();
  return Image::FromNative(scaled);
}

std::vector<DrawnText> ReportPage::DrawnTexts() {
  Close();
  std::vector<DrawnText> texts;
  if (impl_->wiped) return texts;
  // The device has the page's size and no scaling is applied, so the rectangles are in page
  // coordinates.
  TextRecordingDevice device(impl_->size, texts);
  QPainter painter(&device);
  painter.drawPicture(0, 0, impl_->picture);
  painter.end();
  return texts;
}

void ReportPage::Wipe() {
  Close();
  const uint size = impl_->picture.size();
  // Closing first matters, since ending the painter can still change the buffer. An empty picture
  // has nothing to overwrite.
  if (size > 0) SecureZero(const_cast<char*>(impl_->picture.data()), size);
  impl_->wiped = true;
}

// The view points into the page's own buffer: it must not outlive the page, and after Wipe it
// shows zeros.
std::string_view ReportPage::RecordedBytes() {
  Close();
  return std::string_view(impl_->picture.data(), impl_->picture.size());
}

}  // namespace pelorin::gui
