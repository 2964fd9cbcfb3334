#pragma once

#include <string>

#include "gui/controls/control.h"

namespace pelorin::gui {

// A push button. A button with a modal result ends the modal run of its form with it when
// clicked (after OnClick).
class Button : public Control {
 public:
  static Button* Create(Control& parent, const std::string& caption);
  std::string Text() const override;
  void SetText(const std::string& caption) override;
  // Clicks the button as the user would (nothing happens while it is disabled).
  void Click();
  void SetModalResultOnClick(int result) { modal_result_ = result; }
  int ModalResultOnClick() const { return modal_result_; }

 private:
  Button(Control& parent, const std::string& caption);
  int modal_result_ = 0;
};

// A check box; OnClick runs when the user changes it, OnChange on every change.
class CheckBox : public Control {
 public:
  static CheckBox* Create(Control& parent, const std::string& caption);
  std::string Text() const override;
  void SetText(const std::string& caption) override;
  bool Checked() const;
  void SetChecked(bool checked);
  void Click();
  // A three-state box can also show the indeterminate state; a click cycles through all three.
  void SetAllowGrayed(bool on);
  bool AllowGrayed() const;
  // 0 clear, 1 checked, 2 indeterminate.
  int State() const;
  void SetState(int state);

 private:
  CheckBox(Control& parent, const std::string& caption);
};

// A radio button; the radio buttons of one parent form one group.
class RadioButton : public Control {
 public:
  static RadioButton* Create(Control& parent, const std::string& caption);
  std::string Text() const override;
  void SetText(const std::string& caption) override;
  bool Checked() const;
  void SetChecked(bool checked);
  void Click();

 private:
  RadioButton(Control& parent, const std::string& caption);
};

inline Button* NewButton(Control& parent, const std::string& caption) {
  return Button::Create(parent, caption);
}
inline CheckBox* NewCheckBox(Control& parent, const std::string& caption) {
  return CheckBox::Create(parent, caption);
}
inline RadioButton* NewRadioButton(Control& parent, const std::string& caption) {
  return RadioButton::Create(parent, caption);
}

}  // namespace pelorin::gui
