#pragma once

// What the logon dialog builds from: the fixed dialog frame, controls placed on the panel (or
// on the form, at the panel's places, while the fingerprint agent runs), the key icon, and the
// refusal of an empty password.

#include <initializer_list>
#include <memory>
#include <string>

#include "gui/geometry.h"
#include "gui/image.h"

namespace pelorin::gui {
class Button;
class Canvas;
class ComboBox;
class Control;
class Edit;
class Form;
class Label;
class PaintBox;
}  // namespace pelorin::gui

namespace pelorin::shell {

inline constexpr const char* kCapsLockHint =
    "The password is case-sensitive, so check the Caps Lock state.";

// A hidden form with a dialog frame, no minimise or maximise box, of the client size given.
std::unique_ptr<gui::Form> NewPasswordDialogForm(gui::Form* owner, const std::string& caption,
                                                 int client_width, int client_height);
// A 75 x 23 button; `modal_result` (0 for none) ends the modal run when clicked.
gui::Button* NewPasswordDialogButton(gui::Control& parent, const std::string& caption, int left,
                                     int top, int modal_result);

// Makes controls on `parent` at the places given, shifted by `origin`.
class PanelPlacer {
 public:
  PanelPlacer(gui::Control& parent, gui::Point origin) : parent_(parent), origin_(origin) {}
  gui::Label* Label(const std::string& caption, int left, int top);
  gui::Label* WrappedLabel(const std::string& caption, int left, int top, int width, int height);
  // A sorted drop-down list without free typing, nothing selected.
  gui::ComboBox* ComboBox(int left, int top, int width, int height);
  // A masked edit of the window colour.
  gui::Edit* PasswordEdit(int left, int top, int width, int height);
  gui::PaintBox* PaintBox(int left, int top, int width, int height);

 private:
  gui::Rect Place(int left, int top, int width, int height) const;
  gui::Control& parent_;
  gui::Point origin_;
};

// Moves each control down by `dy` pixels.
void MoveDown(std::initializer_list<gui::Control*> controls, int dy);

// The program's key icon ("Keys48") at 48 pixels.
gui::Image LoadKeyIcon();
// Fills the box with its background colour and draws the icon stretched to a square as high as
// the box, centred horizontally.
void PaintKeyIcon(gui::PaintBox& box, gui::Canvas& canvas, const gui::Image& icon);

// When the password box is empty: the error "You cannot use empty password.", the focus back
// on the box, and true.
[[nodiscard]] bool RefuseEmptyPassword(gui::Edit& password);

}  // namespace pelorin::shell
