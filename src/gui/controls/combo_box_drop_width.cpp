#include "gui/controls/combo_box_drop_width.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <algorithm>

#include "gui/controls/combo_box.h"

namespace pelorin::gui {

void SetComboDropDownWidth(ComboBox& combo, int width) {
  auto* box = qobject_cast<QComboBox*>(combo.Native());
  if (box == nullptr || box->view() == nullptr) return;
  // The box opens its list at least as wide as the frame's least width and at most as wide as
  // its largest; with both the same the list takes exactly that width (it would otherwise grow
  // to its longest item).
  QWidget* frame = box->view()->window();
  const int frame_width = std::max(width, box->width());
  frame->setMinimumWidth(frame_width);
  frame->setMaximumWidth(frame_width);
}

}  // namespace pelorin::gui
