#include "gui/controls/combo_box_field_color.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QPalette>

#include "gui/application/qt_internal.h"
#include "gui/controls/combo_box.h"

namespace pelorin::gui {

void SetComboFieldColor(ComboBox& combo, Color color) {
  combo.SetColor(color);
  auto* box = qobject_cast<QComboBox*>(combo.Native());
  if (box == nullptr) return;
  const QColor background = detail::ToQColor(ResolveColor(color));
  QPalette palette = box->palette();
  // The box paints its face with the button colour; the open list its items with the base.
  palette.setColor(QPalette::Button, background);
  palette.setColor(QPalette::Base, background);
  box->setPalette(palette);
  if (QAbstractItemView* view = box->view()) {
    QPalette list = view->palette();
    list.setColor(QPalette::Base, background);
    view->setPalette(list);
  }
}

}  // namespace pelorin::gui
