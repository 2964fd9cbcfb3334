/*
 * Paints a vertical two-colour gradient behind a container's children. The panel owns the colours
 * and the widget asks it for them at each painting, so a colour change needs only a new paint
 * request.
 */
#include "gui/controls/gradient_panel.h"

#include <QLinearGradient>
#include <QPainter>
#include <QWidget>

#include "gui/application/qt_internal.h"

namespace pelorin::gui {

namespace {

class GradientWidget : public QWidget {
 public:
  explicit GradientWidget(QWidget* parent) : QWidget(parent) {}
  void SetPanel(GradientPanel* panel) { panel_ = panel; }

 protected:
  void paintEvent(QPaintEvent*) override {
    // The widget is made before the panel's own members, so it starts without a panel and draws
    // nothing until SetPanel is called.
    if (panel_ == nullptr) {
      return;
    }
    QPainter painter(this);
    // The gradient ends at the current height, so it stretches with the widget.
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, detail::ToQColor(panel_->TopColor()));
    gradient.setColorAt(1, detail::ToQColor(panel_->BottomColor()));
    painter.fillRect(rect(), gradient);
  }

 private:
  GradientPanel* panel_ = nullptr;
};

}  // namespace

GradientPanel* GradientPanel::Create(Control& parent, Color top, Color bottom) {
  return Adopt(parent, std::unique_ptr<GradientPanel>(new GradientPanel(parent, top, bottom)));
}

GradientPanel::GradientPanel(Control& parent, Color top, Color bottom)
    : Control(ControlKind::kPanel, &parent, new GradientWidget(parent.Native())),
      top_(top),
      bottom_(bottom) {
  static_cast<GradientWidget*>(Native())->SetPanel(this);
  Native()->setFocusPolicy(Qt::NoFocus);
  // Painted in one pass into the widget's back buffer.
  Native()->setAttribute(Qt::WA_OpaquePaintEvent);
}

void GradientPanel::SetColors(Color top, Color bottom) {
  top_ = top;
  bottom_ = bottom;
  // Schedules a repaint; without it the old colours would stay on screen until something else
  // caused one.
  Native()->update();
}

}  // namespace pelorin::gui
