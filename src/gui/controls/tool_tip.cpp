/*
 * Keeps a control's hint in its Qt widget alone, converting the text on the way in and out.
 */
#include "gui/controls/tool_tip.h"

#include "gui/application/qt_internal.h"
#include "gui/controls/control.h"

namespace pelorin::gui {

void SetToolTip(Control& control, const std::string& text) {
  control.Native()->setToolTip(detail::ToQt(text));
}

std::string ToolTip(const Control& control) { return detail::FromQt(control.Native()->toolTip()); }

}  // namespace pelorin::gui
