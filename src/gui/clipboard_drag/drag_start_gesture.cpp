/*
 * A small state machine that tells a click from the start of a drag. Feed must see the watched
 * widget's events in order: a left press arms it, and a release, another button's press or the
 * beginning of a drag disarms it.
 */
#include "gui/clipboard_drag/drag_start_gesture.h"

#include <QApplication>
#include <QMouseEvent>

namespace pelorin::gui::detail {

DragStartGesture::Step DragStartGesture::Feed(const QEvent& event) {
  switch (event.type()) {
    case QEvent::MouseButtonPress: {
      const auto& e = static_cast<const QMouseEvent&>(event);
      armed_ = e.button() == Qt::LeftButton;
      press_ = e.position().toPoint();
      return Step::kNone;
    }
    case QEvent::MouseButtonRelease:
      armed_ = false;
      return Step::kNone;
    case QEvent::MouseMove: {
      if (!armed_) return Step::kNone;
      const auto& e = static_cast<const QMouseEvent&>(event);
      // The release may have gone elsewhere, so the buttons held now decide, not armed_ alone.
      if ((e.buttons() & Qt::LeftButton) == 0) {
        armed_ = false;
        return Step::kNone;
      }
      // Horizontal and vertical distance are added: with a drag distance of 10, a move by (4, 5)
      // is still within it, while (5, 5) begins the drag.
      if ((e.position().toPoint() - press_).manhattanLength() < QApplication::startDragDistance()) {
        return Step::kWithinDistance;
      }
      armed_ = false;
      return Step::kBegin;
    }
    default:
      return Step::kNone;
  }
}

}  // namespace pelorin::gui::detail
