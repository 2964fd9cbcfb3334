#pragma once

#include "gui/drawing/color.h"

namespace pelorin::gui {

class ComboBox;

// The background of a drop-down list's box and of its open list: Control::SetColor gives a
// combo box its window colour only, which a drop-down list does not paint.
void SetComboFieldColor(ComboBox& combo, Color color);

}  // namespace pelorin::gui
