// Binding a column set to a report-mode list view: building its columns and reading back what
// the user changed there (widths, and the order the headers were dragged to).
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "gui/columns/column_model.h"
#include "gui/controls/list_view.h"

namespace pelorin {

int32_t AverageCharWidth(const gui::ListView& view) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz";
  constexpr int32_t kCount = sizeof(kLetters) - 1;
  const int32_t width = view.TextExtent(kLetters).width;
  return std::max<int32_t>(1, (width + kCount / 2) / kCount);
}

void TzqColumnsList::BuildListViewColumns(gui::ListView& view) {
  view.ClearColumns();
  ViewMap.clear();
  int32_t zero_width = -1;  // measured once, on the first column that needs it
  for (int32_t i = 0; i < Count(); ++i) {
    TzqColumn& column = *columns_[static_cast<size_t>(i)];
    if (!column.Visible) continue;
    if (column.Width == 0) {
      if (zero_width < 0) zero_width = view.TextExtent("0").width;
      // Stored numbers may be anything; the product saturates instead of overflowing.
      column.Width = static_cast<int32_t>(
          std::clamp<int64_t>(int64_t{column.WidthChars} * zero_width, INT32_MIN, INT32_MAX));
    }
    view.AddColumn(column.Name, column.Width, gui::TextAlign::kLeft);
    ViewMap.push_back(i);
  }
}

void TzqColumnsList::ReadFromListView(gui::ListView& view) {
  const int32_t char_width = AverageCharWidth(view);
  for (auto& column : columns_) column->State = 0;

  // View column v shows the v-th visible column (the view was built by BuildListViewColumns).
  // A view with fewer columns leaves the visible columns past its last as they are.
  std::vector<int32_t> slots;  // list positions of the visible columns the view shows
  for (int32_t i = 0; i < Count() && static_cast<int32_t>(slots.size()) < view.ColumnCount(); ++i) {
    if (columns_[static_cast<size_t>(i)]->Visible) slots.push_back(i);
  }
  const auto shown = static_cast<int32_t>(slots.size());
  std::vector<std::unique_ptr<TzqColumn>> by_view(slots.size());
  for (int32_t v = 0; v < shown; ++v) {
    by_view[static_cast<size_t>(v)] = std::move(columns_[static_cast<size_t>(slots[v])]);
    TzqColumn& column = *by_view[static_cast<size_t>(v)];
    column.Width = view.ColumnWidth(v);
    column.WidthChars = column.Width / char_width + 1;
  }

  // The visible places of the list take the columns in the order the view displays them;
  // hidden columns keep their places.
  size_t next = 0;
  for (const int logical : view.ColumnOrder()) {
    if (logical < 0 || logical >= shown || by_view[static_cast<size_t>(logical)] == nullptr) {
      continue;
    }
    const int32_t slot = slots[next++];
    if (slot != slots[static_cast<size_t>(logical)])
      by_view[static_cast<size_t>(logical)]->State = 1;
    columns_[static_cast<size_t>(slot)] = std::move(by_view[static_cast<size_t>(logical)]);
  }
  // A view whose order leaves out some of its columns: those fill the remaining places.
  for (auto& column : by_view) {
    if (column != nullptr) columns_[static_cast<size_t>(slots[next++])] = std::move(column);
  }
}

}  // namespace pelorin
