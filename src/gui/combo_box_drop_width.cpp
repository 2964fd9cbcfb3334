/*
 * Sets the minimum width of a combo box's drop-down list, doing nothing without a QComboBox and
 * its view.
 */
#include "gui/combo_box_drop_width.h"

#include <QAbstractItemView>
#include <QComboBox>

#include "gui/combo_box.h"

namespace pelorin::gui {

void SetComboDropDownWidth(ComboBox& combo, int width) {
  auto* box = qobject_cast<QComboBox*>(combo.Native());
  if (box == nullptr || box->view() == nullptr) return;
  box->view()->setMinimumWidth(width);
}

}  // namespace pelorin::gui
