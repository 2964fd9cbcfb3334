/*
 * Asks Qt for the live Shift state; without an application object it answers false.
 */
#include "gui/keyboard_state.h"

#include <QGuiApplication>

namespace pelorin::gui {

bool ShiftKeyHeld() {
  return QGuiApplication::instance() != nullptr &&
         (QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier) != 0;
}

}  // namespace pelorin::gui
