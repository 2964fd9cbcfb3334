/*
 * Small builders for option dialogs: the form goes to the caller as a unique_ptr, while the
 * controls are made on a given parent, placed there and handed back as plain pointers. Places and
 * sizes are fixed pixels in the coordinates of the layouts.
 */
#include "gui/dialogs/dialog_controls.h"

#include "gui/controls/button.h"
#include "gui/controls/edit.h"
#include "gui/controls/label.h"
#include "gui/controls/up_down.h"
#include "gui/drawing/color.h"
#include "gui/forms/form.h"

namespace pelorin {

std::unique_ptr<gui::Form> NewOptionsDialogForm(gui::Form* parent, const std::string& caption,
                                                int client_width, int client_height) {
  std::unique_ptr<gui::Form> form =
      gui::NewDialogForm(parent, caption, client_width, client_height);
  // The layouts' dialog font; PrepareDialog turns it into the interface font.
  form->SetFont(gui::FontSpec{"", 14});
  return form;
}

gui::Label* NewPlacedLabel(gui::Control& parent, const std::string& caption, int left, int top) {
  gui::Label* label = gui::NewLabel(parent, caption);
  label->SetAutoSize(true);
  label->SetPosition(left, top);
  return label;
}

// The button ends a modal form with modal_result when clicked, so no click handler is needed.
gui::Button* NewDialogButton(gui::Control& parent, const std::string& caption, int left, int top,
                             int modal_result) {
  gui::Button* button = gui::NewButton(parent, caption);
  button->SetBounds(left, top, 75, 23);
  button->SetModalResultOnClick(modal_result);
  return button;
}

gui::Edit* NewPlacedEdit(gui::Control& parent, int left, int top, int width, bool password) {
  gui::Edit* edit = gui::NewEdit(parent);
  edit->SetBounds(left, top, width, 21);
  edit->SetColor(gui::kColorWindow);
  if (password) edit->SetPassword(true);
  return edit;
}

// Both bounds are cast to int16_t for the spin control, so min and max have to lie within -32768
// to 32767.
NumberBox NewNumberBox(gui::Control& parent, int left, int top, int width, int min, int max,
                       int max_chars, bool digits_only) {
  NumberBox box;
  box.edit = gui::NewEdit(parent);
  box.edit->SetBounds(left, top, width, 21);
  box.edit->SetColor(gui::kColorWindow);
  box.edit->SetMaxLength(max_chars);
  box.edit->SetNumbersOnly(digits_only);
  box.spin = NewUpDown(parent, up_down::kSetBuddyInt | up_down::kAlignRight | up_down::kArrowKeys);
  box.spin->SetMin(static_cast<int16_t>(min));
  box.spin->SetMax(static_cast<int16_t>(max));
  box.spin->SetBuddy(box.edit);
  return box;
}

}  // namespace pelorin

namespace pelorin {
// Swaps characters in place, so the length stays the same: "a\rb" becomes "a\nb". A "\r\n" pair
// would give two breaks, so the text should hold lone "\r" only.
std::string WithLineBreaks(std::string text) {
  for (char& c : text) {
    if (c == '\r') {
      c = '\n';
    }
  }
  return text;
}
}  // namespace pelorin
