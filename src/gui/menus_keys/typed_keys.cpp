#include "gui/menus_keys/typed_keys.h"

#include <QTest>
#include <QWidget>

#include "gui/application/qt_internal.h"
#include "gui/controls/control.h"
#include "gui/menus_keys/virtual_key_table.h"

namespace pelorin::gui {

void TypeKey(Control& control, int virtual_key, ShiftState shift) {
  Qt::KeyboardModifiers modifiers;
  if (shift.control) modifiers |= Qt::ControlModifier;
  if (shift.shift) modifiers |= Qt::ShiftModifier;
  if (shift.alt) modifiers |= Qt::AltModifier;
  QWidget* target = control.Native();
  // Keys go to the widget that has the focus inside the control (a tree's label editor).
  if (QWidget* focus = target->window()->focusWidget();
      focus != nullptr && (focus == target || target->isAncestorOf(focus))) {
    target = focus;
  }
  QTest::keyClick(target, static_cast<Qt::Key>(QtKeyFromVirtualKey(virtual_key)), modifiers);
}

}  // namespace pelorin::gui
