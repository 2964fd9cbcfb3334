/*
 * Declares a list control whose rows are addressed by zero-based index. Indices shift when rows
 * are inserted or deleted, so a caller that needs a lasting handle attaches a data value.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gui/controls/control.h"

namespace pelorin::gui {

// A list of texts, each with a data value; single or multiple selection.
class ListBox : public Control {
 public:
  static ListBox* Create(Control& parent, bool multi_select = false, bool sorted = false);
  // Returns the row the text landed in, which for a sorted list need not be the last.
  int Add(const std::string& text, intptr_t data = 0);
  void Insert(int index, const std::string& text, intptr_t data = 0);
  void Delete(int index);
  void Clear();
  int Count() const;
  std::string ItemText(int index) const;
  void SetItemText(int index, const std::string& text);
  // Gives 0 for a missing row, the same as for a row added without data.
  intptr_t ItemData(int index) const;
  void SetItemData(int index, intptr_t data);
  // -1 = none.
  int CurrentIndex() const;
  void SetCurrentIndex(int index);
  bool Selected(int index) const;
  void SetSelected(int index, bool selected);
  std::vector<int> SelectedIndices() const;
  void ClearSelection();

 private:
  ListBox(Control& parent, bool multi_select, bool sorted);
  bool ColorIsBase() const override { return true; }
  // Read by Add alone; Insert puts the text where it is told even in a sorted list.
  bool sorted_;
};

inline ListBox* NewListBox(Control& parent, bool multi_select = false, bool sorted = false) {
  return ListBox::Create(parent, multi_select, sorted);
}

}  // namespace pelorin::gui
