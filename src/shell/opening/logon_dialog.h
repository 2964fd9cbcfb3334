#pragma once

#include <memory>

namespace pelorin::gui {
class Button;
class ComboBox;
class Edit;
class Form;
class Label;
class Panel;
class PaintBox;
}  // namespace pelorin::gui

namespace pelorin::shell {

// The "User logon" dialog: a pick list of user names and a password box. The caller fills
// UserNameBox (and may make it editable, for names that are not listed), runs Form modally and
// reads the texts. OK is refused while the password is empty.
struct TLogonDialog {
  std::unique_ptr<gui::Form> Form;
  gui::Panel* Panel = nullptr;
  gui::Button* OkButton = nullptr;
  gui::Button* CancelButton = nullptr;
  gui::ComboBox* UserNameBox = nullptr;
  gui::Label* UserNameLabel = nullptr;
  gui::Edit* PasswordEdit = nullptr;
  gui::Label* PasswordLabel = nullptr;
  gui::Label* MessageLabel = nullptr;
  gui::Label* HintLabel = nullptr;
  // The "Keys48" picture (loaded with the box and freed with it).
  gui::PaintBox* IconBox = nullptr;
  // Set once the labels have grown to their texts (on the first showing).
  bool LayoutDone = false;
  // The fingerprint agent ran when the dialog was built: the controls stand on the form itself
  // and the panel is hidden.
  bool AgentRunning = false;

  TLogonDialog();
  // Clears the password box before the form goes.
  ~TLogonDialog();
  TLogonDialog(const TLogonDialog&) = delete;
  TLogonDialog& operator=(const TLogonDialog&) = delete;
};

// Builds the logon dialog over `owner` (nullptr for none), not shown.
std::unique_ptr<TLogonDialog> ShowLogonDialog(gui::Form* owner);

}  // namespace pelorin::shell
