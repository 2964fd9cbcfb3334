#pragma once

#include <memory>
#include <string>

namespace pelorin {

class TUpDown;

namespace gui {
class Button;
class Control;
class Edit;
class Form;
class Label;
}  // namespace gui

// Small builders the option dialogs share: controls at the layouts' 96-dpi places.

// A dialog form (gui::NewDialogForm) in the dialog font of the layouts.
std::unique_ptr<gui::Form> NewOptionsDialogForm(gui::Form* parent, const std::string& caption,
                                                int client_width, int client_height);
gui::Label* NewPlacedLabel(gui::Control& parent, const std::string& caption, int left, int top);
// An edit of the window colour, 21 pixels high; `password` masks what is typed.
gui::Edit* NewPlacedEdit(gui::Control& parent, int left, int top, int width, bool password);
// "OK"-like (Enter) and "Cancel"-like (Escape) buttons of 75 x 23 pixels at the bottom right.
gui::Button* NewDialogButton(gui::Control& parent, const std::string& caption, int left, int top,
                             int modal_result);
// A number box that takes digits only, with its spin control bound to it.
struct NumberBox {
  gui::Edit* edit = nullptr;
  TUpDown* spin = nullptr;
};
NumberBox NewNumberBox(gui::Control& parent, int left, int top, int width, int min, int max,
                       int max_chars, bool digits_only);

}  // namespace pelorin

namespace pelorin {
// A text with the "\r" line breaks of the message texts turned into the labels' "\n".
std::string WithLineBreaks(std::string text);
}  // namespace pelorin
