#pragma once

namespace pelorin::gui {

class ComboBox;

// The width of the combo box's dropped-down list frame: `width`, or the box's own width when
// that is larger, so that items longer than the box can be read in full.
void SetComboDropDownWidth(ComboBox& combo, int width);

}  // namespace pelorin::gui
