#pragma once

#include <memory>

namespace pelorin {

namespace gui {
class Button;
class Form;
class Memo;
class Panel;
}  // namespace gui

// Settings section of the editor's placement.
inline constexpr const char kEditDescrWindowSection[] = "EditDescrWindow";

// The description editor "Edit %s": a resizable window with a memo for the text of a
// multi-line field. It restores its placement when built and stores it when freed.
struct TEditDescriptionWindow {
  std::unique_ptr<gui::Form> Form;
  gui::Panel* BottomBar = nullptr;
  gui::Memo* Memo = nullptr;
  gui::Panel* ButtonPanel = nullptr;
  gui::Button* OkButton = nullptr;
  gui::Button* CancelButton = nullptr;

  TEditDescriptionWindow() = default;
  // Stores the placement, then frees the form.
  ~TEditDescriptionWindow();
  TEditDescriptionWindow(const TEditDescriptionWindow&) = delete;
  TEditDescriptionWindow& operator=(const TEditDescriptionWindow&) = delete;
};

// Builds the editor over `parent` (nullptr: the application); its caption is the format
// "Edit %s" for the caller to fill in.
std::unique_ptr<TEditDescriptionWindow> EditDescriptionWindow(gui::Form* parent);

// The editor while it is shown, else nullptr (closing all secondary windows ends it with 1).
gui::Form* DescriptionEditorWindow();
void SetDescriptionEditorWindow(gui::Form* form);

}  // namespace pelorin
