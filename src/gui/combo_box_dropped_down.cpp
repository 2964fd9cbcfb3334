/*
 * Finds, opens and closes the list of a combo box through the QComboBox that the control wraps.
 * Each function casts the native widget first, so for another kind of widget the answer is false,
 * an empty rectangle or no action.
 */
#include "gui/combo_box_dropped_down.h"

#include <QAbstractItemView>
#include <QComboBox>

#include "gui/combo_box.h"
#include "gui/qt_internal.h"

namespace pelorin::gui {

namespace {

// The window that holds the open list (the list inside its frame).
const QWidget* ListWindow(const ComboBox& combo) {
  const auto* box = qobject_cast<const QComboBox*>(combo.Native());
  if (box == nullptr || box->view() == nullptr) return nullptr;
  return box->view()->window();
}

}  // namespace

bool ComboBoxDroppedDown(const ComboBox& combo) {
  const auto* box = qobject_cast<const QComboBox*>(combo.Native());
  return box != nullptr && box->view() != nullptr && box->view()->isVisible();
}

void DropDownCombo(ComboBox& combo) {
  if (auto* box = qobject_cast<QComboBox*>(combo.Native())) box->showPopup();
}

void CloseComboDropDown(ComboBox& combo) {
  if (auto* box = qobject_cast<QComboBox*>(combo.Native())) box->hidePopup();
}

Rect ComboDropDownRect(const ComboBox& combo) {
  const QWidget* list = ListWindow(combo);
  // A closed list still has a window with a geometry, so visibility decides whether that geometry
  // counts.
  if (list == nullptr || !ComboBoxDroppedDown(combo)) return {};
  return detail::FromQt(list->frameGeometry());
}

}  // namespace pelorin::gui
