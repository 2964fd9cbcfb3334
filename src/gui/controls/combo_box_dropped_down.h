#pragma once

#include "gui/drawing/geometry.h"

namespace pelorin::gui {

class ComboBox;

// Whether the combo box's list is dropped down now (keys then go to the list). With
// TrackComboListEnter also while the Enter that chose from the list and closed it is still
// being delivered: the list takes that key before the box sees it pressed.
bool ComboBoxDroppedDown(const ComboBox& combo);
void TrackComboListEnter(ComboBox& combo);

// Opens the list as a click on the box's arrow does, and closes it again.
void DropDownCombo(ComboBox& combo);
void CloseComboDropDown(ComboBox& combo);

// The open list's frame on the screen; an empty rectangle while it is closed.
Rect ComboDropDownRect(const ComboBox& combo);

}  // namespace pelorin::gui
