/*
 * Holds back painting of a control; when painting was already off, the lock stays inert, so an
 * inner lock's End cannot resume it early.
 */
#include "gui/redraw_lock.h"

#include <QWidget>

#include "gui/control.h"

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
    control_->Native()->setUpdatesEnabled(true);
    control_->Native()->update();
    control_ = nullptr;
  }
}

}  // namespace pelorin::gui
