#pragma once

#include <memory>

namespace pelorin::gui {
class Button;
class CheckBox;
class Edit;
class Form;
class Label;
}  // namespace pelorin::gui

namespace pelorin::shell {

// The "Search" dialog: the text to find (at most 300 characters) and the two options. OK with
// an empty text ends the dialog as Cancel does; otherwise OK writes the three values to the
// settings section "Search" (when the store opens) and ends with result 1.
struct TSearchDialog {
  std::unique_ptr<gui::Form> Form;
  gui::Label* TextLabel = nullptr;
  gui::Edit* TextEdit = nullptr;
  gui::CheckBox* CaseSensitiveBox = nullptr;
  gui::CheckBox* AllBasesBox = nullptr;
  gui::Button* OkButton = nullptr;
  gui::Button* CancelButton = nullptr;

  // What OK does.
  void Confirm();
};

inline constexpr int kSearchTextMaxLength = 300;

// Builds the dialog (hidden, prepared, the text box active) over `owner`; the caller runs it.
std::unique_ptr<TSearchDialog> SearchDialog(gui::Form* owner);

}  // namespace pelorin::shell
