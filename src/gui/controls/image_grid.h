#pragma once

#include <functional>
#include <vector>

#include "gui/controls/control.h"

namespace pelorin::gui {

class ImageList;

// Images of an image list in a grid of equal cells that wraps at the control's width and
// scrolls vertically (the small-icon view of a list). Each cell shows one image of the list by
// its index; cells are numbered in order.
class ImageGrid : public Control {
 public:
  static ImageGrid* Create(Control& parent, bool multi_select);
  ~ImageGrid() override;

  void SetImages(ImageList* images);
  ImageList* Images() const { return images_; }
  void SetCellSize(int width, int height);
  void SetBorder(bool on);
  // A grid sized for all its rows shows no vertical scroll bar (while the cells are laid out
  // the bar would otherwise take room and push a column into a further row).
  void SetVerticalScrollBar(bool shown);

  int AddCell(int image);
  void DeleteCell(int index);
  void Clear();
  int CellCount() const;
  int CellImage(int index) const;

  // -1 = none.
  int CurrentCell() const;
  void SetCurrentCell(int index);
  bool Selected(int index) const;
  void SetSelected(int index, bool selected);
  std::vector<int> SelectedCells() const;
  void EnsureVisible(int index);
  // The cell under a point of the client area, or -1.
  int CellAt(Point point) const;
  // Where the cell stands in the grid's client area now (empty for no such cell).
  Rect CellBounds(int index) const;
  bool VerticalScrollBarShown() const;
  // Width of a vertical scroll bar in this style.
  static int ScrollBarWidth();

  // A click on a cell or Return: the cell is taken.
  std::function<void(ImageGrid&)> OnChoose;
  std::function<void(ImageGrid&)> OnSelectionChange;

 protected:
  bool ColorIsBase() const override { return true; }

 private:
  ImageGrid(Control& parent, bool multi_select);
  void Reload();
  ImageList* images_ = nullptr;
  std::vector<int> cells_;
};

inline ImageGrid* NewImageGrid(Control& parent, bool multi_select) {
  return ImageGrid::Create(parent, multi_select);
}

}  // namespace pelorin::gui
