#pragma once

#include <string>

namespace pelorin::gui {

class ComboBox;

// How a drop-down list draws the items of its open list: every item `item_height` pixels high
// (0: the style's height), its text `margin` pixels from the item's left edge. An item given two
// columns (SetComboItemColumns) draws its first text there and its second text from
// `second_column` pixels after the item's left edge on. The items' texts (ItemText, the text in
// the closed box) stay as they were added.
struct ComboItemLayout {
  int item_height = 0;
  int margin = 0;
  int second_column = 0;
};

void SetComboItemLayout(ComboBox& combo, const ComboItemLayout& layout);

// The two texts the open list draws for the item (in place of its text). Clear() and a new Add()
// forget them with the item.
void SetComboItemColumns(ComboBox& combo, int index, const std::string& first,
                         const std::string& second);

// The height the open list gives the item.
int ComboItemHeight(const ComboBox& combo, int index);

}  // namespace pelorin::gui
