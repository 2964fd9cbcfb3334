#pragma once

#include <string>

#include "gui/controls/control.h"

namespace pelorin::gui {

class TabControl;

// One page of a tab control; the page's controls are its children.
class TabPage : public Control {
 public:
  std::string Text() const override;
  void SetText(const std::string& caption) override;

 private:
  friend class TabControl;
  TabPage(TabControl& tabs, const std::string& caption);
  TabControl* tabs_;
};

// Pages with tabs; OnChange runs when another page comes to the front.
class TabControl : public Control {
 public:
  static TabControl* Create(Control& parent);
  TabPage* AddPage(const std::string& caption);
  int PageCount() const;
  TabPage* Page(int index) const;
  int CurrentIndex() const;
  void SetCurrentIndex(int index);
  void SetPageVisible(int index, bool visible);

 private:
  explicit TabControl(Control& parent);
};

inline TabControl* NewTabControl(Control& parent) { return TabControl::Create(parent); }

}  // namespace pelorin::gui
