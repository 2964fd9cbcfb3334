/*
 * Answers questions about screen geometry and the pointer by asking Qt afresh on each call;
 * nothing is cached, so a changed screen layout shows in the next answer. With no screen at all,
 * sizes and work areas fall back to 800 by 600.
 */
#include "gui/desktop/screen.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include "gui/application/qt_internal.h"
#include "gui/forms/form.h"

namespace pelorin::gui {

namespace {

// Outside every screen, compares squared distances to the screens' edges: from (2019, 1129) to a
// screen spanning 0..1919 by 0..1079, dx is 100, dy is 50 and d is 12500. A tie keeps the screen
// listed earlier. The result is null when there are no screens, so callers must check it.
QScreen* ScreenNearest(const QPoint& p) {
  if (QScreen* s = QGuiApplication::screenAt(p)) {
    return s;
  }
  QScreen* best = QGuiApplication::primaryScreen();
  long best_distance = -1;
  for (QScreen* s : QGuiApplication::screens()) {
    const QRect g = s->geometry();
    const long dx =
        p.x() < g.left() ? g.left() - p.x() : (p.x() > g.right() ? p.x() - g.right() : 0);
    const long dy =
        p.y() < g.top() ? g.top() - p.y() : (p.y() > g.bottom() ? p.y() - g.bottom() : 0);
    const long d = dx * dx + dy * dy;
    if (best_distance < 0 || d < best_distance) {
      best_distance = d;
      best = s;
    }
  }
  return best;
}

}  // namespace

Size PrimaryScreenSize() {
  QScreen* s = QGuiApplication::primaryScreen();
  if (s == nullptr) {
    return Size{800, 600};
  }
  return Size{s->geometry().width(), s->geometry().height()};
}

Rect PrimaryWorkArea() {
  QScreen* s = QGuiApplication::primaryScreen();
  if (s == nullptr) {
    return Rect{0, 0, 800, 600};
  }
  return detail::FromQt(s->availableGeometry());
}

Rect WorkAreaOf(const Form& form) {
  const QRect frame = form.Native()->frameGeometry();
  QScreen* s = ScreenNearest(frame.center());
  return s != nullptr ? detail::FromQt(s->availableGeometry()) : PrimaryWorkArea();
}

Rect WorkAreaAt(Point point) {
  QScreen* s = QGuiApplication::screenAt(QPoint(point.x, point.y));
  return s != nullptr ? detail::FromQt(s->availableGeometry()) : PrimaryWorkArea();
}

Point CursorPosition() {
  const QPoint p = QCursor::pos();
  return Point{p.x(), p.y()};
}

}  // namespace pelorin::gui
