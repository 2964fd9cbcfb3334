#pragma once

#include <functional>
#include <string>
#include <vector>

#include "gui/controls/control.h"

namespace pelorin::gui {

class Action;
class ImageList;

// A row of buttons with images (and captions beside them in list style). Buttons are numbered
// from 0 in the order they were added, separators included.
class ToolBar : public Control {
 public:
  static ToolBar* Create(Control& parent);
  ~ToolBar() override;

  int AddButton(const std::string& caption, int image, const std::string& hint,
                bool drop_down = false, bool check = false);
  int AddSeparator();
  int ButtonCount() const { return static_cast<int>(buttons_.size()); }
  bool IsSeparator(int index) const;
  bool IsDropDown(int index) const;
  void SetButtonEnabled(int index, bool enabled);
  bool ButtonEnabled(int index) const;
  void SetButtonChecked(int index, bool checked);
  bool ButtonChecked(int index) const;
  void SetButtonVisible(int index, bool visible);
  void SetButtonImage(int index, int image);
  void SetButtonCaption(int index, const std::string& caption);
  void SetButtonHint(int index, const std::string& hint);
  std::string ButtonHint(int index) const;
  // Fixed width of a button (0 = sized to its content).
  void SetButtonWidth(int index, int width);
  int ButtonWidth(int index) const;
  // A button linked to an action runs it when clicked (see Action::LinkButton).
  void SetButtonAction(int index, Action* action);
  void SetImages(ImageList* images, ImageList* disabled_images = nullptr);
  void SetShowCaptions(bool on);
  // Clicks a button as the user would.
  void ClickButton(int index);

  std::function<void(ToolBar&, int index)> OnButtonClick;
  std::function<void(ToolBar&, int index)> OnDropDown;

 private:
  explicit ToolBar(Control& parent);
  struct Entry;
  void UpdateIcon(int index);
  std::vector<std::unique_ptr<Entry>> buttons_;
  ImageList* images_ = nullptr;
  ImageList* disabled_images_ = nullptr;
};

inline ToolBar* NewToolBar(Control& parent) { return ToolBar::Create(parent); }

}  // namespace pelorin::gui
