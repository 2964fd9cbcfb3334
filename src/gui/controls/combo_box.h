#pragma once

#include <cstdint>
#include <string>

#include "gui/controls/control.h"
#include "gui/drawing/image.h"

namespace pelorin::gui {

// A drop-down list, or with free typing an editable combo box. Each item carries a data value.
class ComboBox : public Control {
 public:
  static ComboBox* Create(Control& parent, bool editable, bool sorted = false);
  std::string Text() const override;
  void SetText(const std::string& text) override;
  // Adds an item (in sorted place for a sorted box); returns its index.
  int Add(const std::string& text, intptr_t data = 0);
  void Clear();
  int Count() const;
  std::string ItemText(int index) const;
  intptr_t ItemData(int index) const;
  void SetItemData(int index, intptr_t data);
  // The picture drawn before the item's text (in the list and in the box); a null image
  // removes it.
  void SetItemImage(int index, const Image& image);
  // -1 = nothing selected.
  int CurrentIndex() const;
  void SetCurrentIndex(int index);
  int IndexOf(const std::string& text) const;
  bool Editable() const;
  // Turns a drop-down list into an editable box (or back) in place: same place, size, colour,
  // items and tab order. The text becomes that of the selected item.
  void SetEditable(bool editable);

 private:
  ComboBox(Control& parent, bool editable, bool sorted);
  void WatchEditText();
  bool sorted_;
  bool watching_edit_text_ = false;
};

inline ComboBox* NewComboBox(Control& parent, bool editable, bool sorted = false) {
  return ComboBox::Create(parent, editable, sorted);
}

}  // namespace pelorin::gui
