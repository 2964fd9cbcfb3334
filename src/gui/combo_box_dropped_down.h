#pragma once

namespace pelorin::gui {

class ComboBox;

// Whether the combo box's list is dropped down now (keys then go to the list).
bool ComboBoxDroppedDown(const ComboBox& combo);

}  // namespace pelorin::gui
