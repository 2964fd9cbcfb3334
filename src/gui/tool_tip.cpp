/*
 * Reads and writes a control's tooltip directly on its native Qt widget, converting the text each
 * way, so nothing is stored here.
 */
#include "gui/tool_tip.h"

#include "gui/control.h"
#include "gui/qt_internal.h"

namespace pelorin::gui {

void SetToolTip(Control& control, const std::string& text) {
  control.Native()->setToolTip(detail::ToQt(text));
}

std::string ToolTip(const Control& control) { return detail::FromQt(control.Native()->toolTip()); }

}  // namespace pelorin::gui
