#pragma once

#include <memory>

namespace pelorin::gui {
class Button;
class Form;
class GroupBox;
class Label;
class RadioButton;
}  // namespace pelorin::gui

namespace pelorin::shell {

// "Database restore": what to do with a backup whose database has the name of a listed one.
// The caller sets the message and the two dates, runs the form modally (OK 1, Cancel 2) and
// reads the chosen radio button.
struct TRestoreDialog {
  std::unique_ptr<gui::Form> Form;
  gui::GroupBox* Group = nullptr;
  gui::Label* MessageLabel = nullptr;
  gui::Label* ExistingDateLabel = nullptr;
  gui::Label* BackupDateLabel = nullptr;
  gui::RadioButton* OverExistingRadio = nullptr;
  gui::RadioButton* AsNewRadio = nullptr;
  gui::Button* OkButton = nullptr;
  gui::Button* CancelButton = nullptr;
};

// Builds the dialog (not shown) over `parent`; "Restore backup over existing database" is chosen
// and has the focus when it shows.
std::unique_ptr<TRestoreDialog> NewRestoreDialog(gui::Form* parent);

}  // namespace pelorin::shell
