/*
 * Asks for the modifier keys held now and turns Qt's flags into plain booleans, with Qt's Meta
 * flag reported as win.
 */
#include "gui/menus_keys/keyboard_state.h"

#include <QGuiApplication>

namespace pelorin::gui {

ModifierKeys CurrentModifierKeys() {
  if (QGuiApplication::instance() == nullptr) return {};
  const Qt::KeyboardModifiers m = QGuiApplication::queryKeyboardModifiers();
  return ModifierKeys{(m & Qt::ShiftModifier) != 0, (m & Qt::ControlModifier) != 0,
                      (m & Qt::AltModifier) != 0, (m & Qt::MetaModifier) != 0};
}

}  // namespace pelorin::gui
