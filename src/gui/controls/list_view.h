#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gui/controls/control.h"
#include "gui/controls/label.h"
#include "gui/drawing/color.h"

namespace pelorin::gui {

class ImageList;

enum class ListViewStyle { kReport, kList, kSmallIcon };

// A list of rows with columns (report mode). Rows are either the list's own items or virtual:
// with owner data the list holds only a row count and asks OnGetText (and OnGetImage) for what
// it shows, so a list of any length costs nothing until it is drawn.
class ListView : public Control {
 public:
  static ListView* Create(Control& parent, ListViewStyle style, bool owner_data, bool multi_select);
  ~ListView() override;

  // The area that shows rows: inside the frame, without the header and the scroll bars.
  Size ClientSize() const override;

  bool ReportMode() const { return style_ == ListViewStyle::kReport; }
  bool OwnerData() const { return owner_data_; }

  // Columns.
  int AddColumn(const std::string& caption, int width, TextAlign align = TextAlign::kLeft);
  int ColumnCount() const;
  int ColumnWidth(int column) const;
  void SetColumnWidth(int column, int width);
  std::string ColumnCaption(int column) const;
  void SetColumnCaption(int column, const std::string& caption);
  void DeleteColumn(int column);
  void ClearColumns();
  // The order in which the columns stand (headers can be dragged when allowed).
  std::vector<int> ColumnOrder() const;
  void SetColumnOrder(const std::vector<int>& order);
  void SetColumnsMovable(bool on);
  void SetHeaderVisible(bool on);
  void SetGridLines(bool on);
  // A check box in the first column of every row (lists with their own items).
  void SetCheckBoxes(bool on);
  bool CheckBoxes() const { return check_boxes_; }
  bool Checked(int row) const;
  void SetChecked(int row, bool checked);

  // Rows of an owner-data list.
  void SetRowCount(int count);
  std::function<std::string(ListView&, int row, int column)> OnGetText;
  std::function<int(ListView&, int row)> OnGetImage;  // index in SmallImages, or -1
  // The overlay of SmallImages drawn over the row's image (1-based), or 0 for none.
  std::function<int(ListView&, int row)> OnGetOverlay;
  // Rows of a list with its own items.
  int AddItem(const std::string& text, intptr_t data = 0);
  void InsertItem(int row, const std::string& text, intptr_t data = 0);
  void DeleteItem(int row);
  void ClearItems();
  void SetItemText(int row, int column, const std::string& text);
  void SetItemImage(int row, int image);
  // The row's texts from the first column on and its image, reported to the view once.
  void SetItemRow(int row, const std::vector<std::string>& texts, int image);
  struct Item;
  // Rows appended after the last one, whole (texts, image, data, check), reported to the view
  // once for all of them.
  void AppendItems(std::vector<Item> items);
  intptr_t ItemData(int row) const;
  void SetItemData(int row, intptr_t data);

  int RowCount() const;
  std::string CellText(int row, int column) const;

  // Selection. The current row is the one with the focus rectangle.
  int CurrentRow() const;
  void SetCurrentRow(int row);
  bool Selected(int row) const;
  void SetSelected(int row, bool selected);
  // Adds the rows (in any order) to the selection at once, runs of rows as one range each.
  void SelectRows(std::vector<int> rows);
  std::vector<int> SelectedRows() const;
  int SelectedCount() const;
  void ClearSelection();
  void SelectAll();
  void EnsureVisible(int row);
  // The row under a point of the client area, or -1.
  int RowAt(Point point) const;
  // The row shown as the target of a drag (drawn like a selection; -1: none).
  void SetDropTargetRow(int row);
  int DropTargetRow() const { return drop_target_row_; }

  // Shows the rows again (after the data behind an owner-data list changed).
  void Invalidate();

  // The sort arrow in the header: on the column at that position, "up" for an ascending sort
  // and "down" for a descending one; -1 shows none. A click on a header keeps what was set
  // here (the owner's column click sets it anew when it sorts).
  struct SortArrow {
    int column = -1;
    bool descending = false;
    bool operator==(const SortArrow&) const = default;
  };
  void SetSortArrow(int column, bool descending);
  // The arrow as the header shows it (column -1: none).
  SortArrow ShownSortArrow() const;

  void SetSmallImages(ImageList* images);
  ImageList* SmallImages() const { return small_images_; }

  std::function<void(ListView&, int column)> OnColumnClick;
  std::function<void(ListView&)> OnSelectionChange;
  // Colours of a row before it is drawn (custom draw); left alone they stay the list's.
  std::function<void(ListView&, int row, Color& text, Color& background)> OnRowColors;
  // The text colour of one cell, asked when OnRowColors left the row's text colour alone.
  std::function<void(ListView&, int row, int column, Color& text)> OnCellTextColor;

  // Cells. Points and rectangles are in the coordinates of the area that shows the rows (the
  // area of ClientSize, below the header).
  struct Cell {
    int row = -1;
    int column = -1;
  };
  Cell CellAt(Point point) const;
  // The whole cell, the icon of the first column included; empty for a cell not laid out.
  Rect CellRect(int row, int column) const;
  // The column that stands first (columns may have been moved).
  int FirstVisualColumn() const;
  // A press of a mouse button over the rows, before the list acts on it; setting `handled`
  // keeps the list from selecting or dragging.
  std::function<void(ListView&, const MouseEvent&, bool& handled)> OnRowsMouseDown;
  // Whether the pointing hand stands over a point of the rows (asked while the mouse moves).
  std::function<bool(ListView&, Point)> OnHandCursorAt;
  // Typing over the list: the text typed so far and the row to search from; the answer is the
  // row to go to, or -1 to stay. Without a handler the list searches its first column.
  std::function<int(ListView&, const std::string& text, int start)> OnFindItem;

  // For the model behind the view.
  struct Item {
    std::vector<std::string> texts;
    int image = -1;
    intptr_t data = 0;
    bool checked = false;
  };
  const std::vector<Item>& Items() const { return items_; }

 protected:
  bool ColorIsBase() const override { return true; }

 private:
  ListView(Control& parent, ListViewStyle style, bool owner_data, bool multi_select);
  class Model;
  class View;
  class RowsFilter;

  ListViewStyle style_;
  bool owner_data_;
  std::unique_ptr<Model> model_;
  std::unique_ptr<RowsFilter> rows_filter_;
  std::vector<Item> items_;
  ImageList* small_images_ = nullptr;
  bool check_boxes_ = false;
  int drop_target_row_ = -1;
  SortArrow sort_arrow_;
};

inline ListView* NewListView(Control& parent, ListViewStyle style, bool owner_data,
                             bool multi_select) {
  return ListView::Create(parent, style, owner_data, multi_select);
}

}  // namespace pelorin::gui
