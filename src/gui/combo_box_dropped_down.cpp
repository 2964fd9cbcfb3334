#include "gui/combo_box_dropped_down.h"

#include <QAbstractItemView>
#include <QComboBox>

#include "gui/combo_box.h"

namespace pelorin::gui {

bool ComboBoxDroppedDown(const ComboBox& combo) {
  const auto* box = qobject_cast<const QComboBox*>(combo.Native());
  return box != nullptr && box->view() != nullptr && box->view()->isVisible();
}

}  // namespace pelorin::gui
