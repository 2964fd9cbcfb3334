#pragma once

#include <functional>
#include <string>
#include <vector>

#include "gui/controls/control.h"

namespace pelorin::gui {

// A pop-up menu of items with handlers (a context menu, the menu of a button). OnPopup runs
// just before it opens, so that the owner can bring the items' enabling up to date.
class PopupMenu : public Component {
 public:
  PopupMenu();
  ~PopupMenu() override;
  int AddItem(const std::string& caption, std::function<void()> handler, bool enabled = true);
  int AddSeparator();
  void Clear();
  int Count() const { return static_cast<int>(items_.size()); }
  std::string ItemCaption(int index) const;
  bool ItemEnabled(int index) const;
  void SetItemEnabled(int index, bool enabled);
  bool IsSeparator(int index) const;
  // A checked item shows a mark (the one chosen of a set of exclusive items).
  void SetItemChecked(int index, bool checked);
  bool ItemChecked(int index) const;

  // Opens the menu at a point of the screen and returns when it closes (an item's handler has
  // run by then).
  void Popup(Point screen_point);
  // Runs an item's handler as a click would (nothing for a disabled item or a separator).
  void ClickItem(int index);

  std::function<void(PopupMenu&)> OnPopup;

 private:
  struct Item {
    std::string caption;
    std::function<void()> handler;
    bool enabled = true;
    bool separator = false;
    bool checked = false;
  };
  std::vector<Item> items_;
};

inline PopupMenu* NewPopupMenu(Control& owner) { return owner.Own(std::make_unique<PopupMenu>()); }

// A right click on the control (or the menu key) opens the menu at the mouse.
void SetContextMenu(Control& control, PopupMenu* menu);
// The screen position of a point of a control's client area.
Point ClientToScreen(const Control& control, Point point);

}  // namespace pelorin::gui
