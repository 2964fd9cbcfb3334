#pragma once

#include <memory>

namespace pelorin::gui {
class Button;
class Edit;
class Form;
class Label;
class PaintBox;
class Panel;
}  // namespace pelorin::gui

namespace pelorin::shell {

// The "Enter password" dialog of a database. The caller formats MessageLabel (its text is the
// format "Please, enter password to open '%s' database."), runs the form modally and reads
// PasswordEdit, which it empties again at once. The box is emptied when the dialog goes too.
struct TDatabasePasswordDialog {
  std::unique_ptr<gui::Form> Form;
  // nullptr in the agent layout: the controls stand on the form itself.
  gui::Panel* Panel = nullptr;
  gui::Button* OkButton = nullptr;
  gui::Button* CancelButton = nullptr;
  gui::Edit* PasswordEdit = nullptr;
  gui::Label* PasswordLabel = nullptr;
  gui::Label* MessageLabel = nullptr;
  gui::Label* HintLabel = nullptr;
  gui::PaintBox* IconBox = nullptr;
  // The labels have grown to their texts (on the first showing).
  bool LayoutDone = false;
  // The fingerprint agent ran when the dialog was built.
  bool AgentRunning = false;

  TDatabasePasswordDialog() = default;
  ~TDatabasePasswordDialog();
  TDatabasePasswordDialog(const TDatabasePasswordDialog&) = delete;
  TDatabasePasswordDialog& operator=(const TDatabasePasswordDialog&) = delete;
};

// Builds the dialog (hidden, prepared) over `owner` (nullptr: over no window).
std::unique_ptr<TDatabasePasswordDialog> AskDatabasePassword(gui::Form* owner);

}  // namespace pelorin::shell
