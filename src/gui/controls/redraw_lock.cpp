#include "gui/controls/redraw_lock.h"

#include <QWidget>

#include "gui/controls/control.h"

namespace pelorin::gui {

RedrawLock::RedrawLock(Control& control, bool active) {
  QWidget* widget = control.Native();
  if (active && widget != nullptr && widget->updatesEnabled()) {
    widget->setUpdatesEnabled(false);
    control_ = &control;
  }
}

void RedrawLock::End() {
  if (control_ != nullptr) {
    QWidget* widget = control_->Native();
    widget->setUpdatesEnabled(true);
    widget->update();
    // Hidden while it did not repaint, the control left its last picture on the parent: the
    // parent paints that place again.
    if (widget->isHidden() && widget->parentWidget() != nullptr) {
      widget->parentWidget()->update(widget->geometry());
    }
    control_ = nullptr;
  }
}

}  // namespace pelorin::gui
