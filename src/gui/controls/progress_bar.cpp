/*
 * Wraps a QProgressBar without text that starts at 0 of 100 and holds position and maximum itself.
 */
#include "gui/controls/progress_bar.h"

#include <QProgressBar>
#include <algorithm>

#include "gui/application/qt_internal.h"

namespace pelorin::gui {

ProgressBar* ProgressBar::Create(Control& parent) {
  return Adopt(parent, std::unique_ptr<ProgressBar>(new ProgressBar(parent)));
}

ProgressBar::ProgressBar(Control& parent)
    : Control(ControlKind::kProgressBar, &parent, new QProgressBar(parent.Native())) {
  auto* bar = static_cast<QProgressBar*>(Native());
  bar->setRange(0, 100);
  bar->setValue(0);
  bar->setTextVisible(false);
  bar->setFocusPolicy(Qt::NoFocus);
  bar->resize(150, 16);
}

int ProgressBar::Position() const { return static_cast<QProgressBar*>(Native())->value(); }

void ProgressBar::SetPosition(int position) {
  auto* bar = static_cast<QProgressBar*>(Native());
  // Qt ignores a value outside the range, so it is clamped first: 130 with a maximum of 100 shows
  // a full bar.
  bar->setValue(std::clamp(position, bar->minimum(), bar->maximum()));
}

int ProgressBar::Maximum() const { return static_cast<QProgressBar*>(Native())->maximum(); }

void ProgressBar::SetMaximum(int maximum) {
  // A negative maximum becomes 0, and with a range of 0 to 0 Qt shows a busy indicator.
  static_cast<QProgressBar*>(Native())->setMaximum(std::max(maximum, 0));
}

}  // namespace pelorin::gui
