#pragma once

#include <memory>
#include <string>

namespace pelorin::gui {
class Button;
class CheckBox;
class Form;
class Memo;
}  // namespace pelorin::gui

namespace pelorin::shell {

// "Create DEBUG database": what the copy will be, the password it and its users get (in a
// read-only text the user can select and copy), and the three options, all ticked. OK ends with
// 1 and Cancel with 2; Enter and Escape act as them.
struct TDebugCopyDialog {
  ~TDebugCopyDialog();
  std::unique_ptr<gui::Form> Form;
  gui::Memo* InfoText = nullptr;
  gui::CheckBox* DestroyTitlesBox = nullptr;
  gui::CheckBox* DestroyFolderNamesBox = nullptr;
  gui::CheckBox* DestroyAttachmentsBox = nullptr;
  gui::Button* OkButton = nullptr;
  gui::Button* CancelButton = nullptr;
};

// The text above the options, ending in the password.
std::string DebugCopyInfoText(const std::string& password);

// Builds the dialog (not shown) over `owner`.
std::unique_ptr<TDebugCopyDialog> ShowDebugCopyDialog(gui::Form* owner,
                                                      const std::string& password);

}  // namespace pelorin::shell
