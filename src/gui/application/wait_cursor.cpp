#include "gui/application/wait_cursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace pelorin {

namespace {

// The level of the wait cursor, and whether this module has pushed Qt's override cursor (Qt
// keeps a stack of them, so it is pushed once on the way up and popped once on the way down).
int32_t wait_level = 0;
bool cursor_pushed = false;

}  // namespace

void BeginWait() {
  if (!cursor_pushed && QGuiApplication::instance() != nullptr) {
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    cursor_pushed = true;
  }
  ++wait_level;
}

void EndWait() {
  --wait_level;
  if (wait_level <= 0) {
    wait_level = 0;
    if (cursor_pushed) {
      if (QGuiApplication::instance() != nullptr) {
        QGuiApplication::restoreOverrideCursor();
      }
      cursor_pushed = false;
    }
  }
}

void ResetWait() {
  wait_level = 0;
  EndWait();
}

int32_t WaitLevel() { return wait_level; }

void RestoreWaitLevel(int32_t level) { wait_level = level < 0 ? 0 : level; }

bool WaitCursorShown() {
  if (QGuiApplication::instance() == nullptr) {
    return false;
  }
  const QCursor* cursor = QGuiApplication::overrideCursor();
  return cursor != nullptr && cursor->shape() == Qt::WaitCursor;
}

}  // namespace pelorin
