#pragma once

// How the overlay's drop-down lists lay out their open list: the item height, where the
// preview column starts and how wide the list drops down.

#include <functional>
#include <string>
#include <vector>

#include "integration/fill_wizard/field_choices.h"

namespace pelorin {

inline constexpr int kDropDownMargin = 8;
inline constexpr int kMaxDropDownWidth = 500;

struct DropDownLayout {
  // From the item's left edge: where the preview column starts (filling only, else 0).
  int second_column = 0;
  // The width of the open list.
  int width = 0;
};

// The open list is wide enough for the first item's text, the longest name and, when filling,
// the longest preview in a second column starting a margin after the longest name, with a
// margin on either side; at most kMaxDropDownWidth. `text_width` measures a text in the
// list's font.
DropDownLayout MeasureDropDown(const std::string& first_item,
                               const std::vector<FieldChoice>& choices, bool fill_mode,
                               const std::function<int(const std::string&)>& text_width);

// Items are 16 pixels high at the interface scale 1.
int DropDownItemHeight(double interface_scale);

}  // namespace pelorin
