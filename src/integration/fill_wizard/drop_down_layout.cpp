/*
 * Works out the drop-down's width and second column from the caller's text measurements, and the
 * height of an item from the interface scale.
 */
#include "integration/fill_wizard/drop_down_layout.h"

#include <algorithm>
#include <cmath>

namespace pelorin {

namespace {

constexpr int kItemHeight = 16;

}  // namespace

DropDownLayout MeasureDropDown(const std::string& first_item,
                               const std::vector<FieldChoice>& choices, bool fill_mode,
                               const std::function<int(const std::string&)>& text_width) {
  int names = 0;
  int previews = 0;
  for (const FieldChoice& choice : choices) {
    names = std::max(names, text_width(choice.name));
    if (fill_mode) previews = std::max(previews, text_width(choice.preview));
  }
  DropDownLayout layout;
  int content = std::max(text_width(first_item), names);
  // Previews start one margin after the widest name, so names, margin and previews count together,
  // while the first item is measured alone. Without choices or when storing, the second column
  // keeps its default.
  if (fill_mode && !choices.empty()) {
    layout.second_column = kDropDownMargin + names + kDropDownMargin;
    content = std::max(content, names + kDropDownMargin + previews);
  }
  layout.width = std::min(kMaxDropDownWidth, kDropDownMargin + content + kDropDownMargin);
  return layout;
}

int DropDownItemHeight(double interface_scale) {
  // A zero or negative scale counts as 1.0. At 1.25 an item is 20 high; at 1.1 the 17.6 rounds to
  // 18.
  const double scale = interface_scale > 0 ? interface_scale : 1.0;
  return static_cast<int>(std::lround(kItemHeight * scale));
}

}  // namespace pelorin
