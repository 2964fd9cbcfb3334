/*
 * Passes the paint events of a plain Qt widget on to the control's OnPaint handler, which draws
 * through a Canvas.
 */
#include "gui/controls/paint_box.h"

#include <QPainter>
#include <QWidget>

#include "gui/application/qt_internal.h"

namespace pelorin::gui {

namespace {

class PaintWidget : public QWidget {
 public:
  PaintWidget(QWidget* parent, PaintBox* box) : QWidget(parent), box_(box) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // Canvas and painter live for this one event, so a handler must not keep the canvas.
    Canvas canvas(painter);
    detail::Guarded([&] {
      if (box_->OnPaint) {
        box_->OnPaint(*box_, canvas);
      }
    });
  }

 private:
  PaintBox* box_;
};

}  // namespace

PaintBox* PaintBox::Create(Control& parent) {
  return Adopt(parent, std::unique_ptr<PaintBox>(new PaintBox(parent)));
}

PaintBox::PaintBox(Control& parent)
    : Control(ControlKind::kPaintBox, &parent, new PaintWidget(parent.Native(), this)) {
  Native()->setFocusPolicy(Qt::NoFocus);
  Native()->resize(105, 105);
}

// Only schedules a paint event; several calls before it arrives can end in one painting.
void PaintBox::Invalidate() { Native()->update(); }

double PaintBox::PixelRatio() const { return Native()->devicePixelRatioF(); }

}  // namespace pelorin::gui
