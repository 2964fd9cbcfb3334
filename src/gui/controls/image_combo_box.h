#pragma once

#include <functional>

#include "gui/controls/control.h"
#include "gui/drawing/canvas.h"

namespace pelorin::gui {

// A drop-down box whose selection field the program paints (an icon box): it looks like a
// combo box, but opening it runs OnDropDown instead of a list, so that the program can show a
// pop-up of its own. OnDrawItem paints the field's inside (the rectangle, the box's state).
class ImageComboBox : public Control {
 public:
  struct ItemState {
    bool selected = false;
    bool focused = false;
    bool enabled = true;
  };
  static ImageComboBox* Create(Control& parent);
  std::function<void(ImageComboBox&, Canvas&, const Rect&, const ItemState&)> OnDrawItem;
  std::function<void(ImageComboBox&)> OnDropDown;
  // Opens the box as the user would (nothing happens while it is disabled).
  void DropDown();
  // Asks for a new painting.
  void Invalidate();

 protected:
  bool ColorIsBase() const override { return true; }

 private:
  explicit ImageComboBox(Control& parent);
};

inline ImageComboBox* NewImageComboBox(Control& parent) { return ImageComboBox::Create(parent); }

}  // namespace pelorin::gui
