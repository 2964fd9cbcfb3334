#pragma once

// What the dialogs that ask for a password share: the frame, the key picture, the password box,
// the OK and Cancel buttons, the layout for the fingerprint agent, the growth of the word-wrapped
// labels on the first showing and the refusal of an empty password.

#include <functional>
#include <memory>
#include <string>

namespace pelorin::gui {
class Button;
class Canvas;
class Control;
class Edit;
class Form;
class Label;
class Panel;
class PaintBox;
}  // namespace pelorin::gui

namespace pelorin::shell {

// Sizes shared by the password dialogs (96-dpi pixels).
inline constexpr int kPasswordButtonWidth = 75;
inline constexpr int kPasswordButtonHeight = 23;
inline constexpr int kPasswordEditHeight = 21;
// How much wider the agent layout makes the texts and boxes.
inline constexpr int kAgentWidening = 16;

// True when the external fingerprint agent runs: the dialogs then put their controls straight
// on the form, where the agent finds the password box.
[[nodiscard]] bool FingerprintAgentRunning();

// A hidden form with a dialog frame (no minimise or maximise box, not resizable) and the given
// client size, centred over `owner` (nullptr, or not shown: on the screen).
std::unique_ptr<gui::Form> NewPasswordDialogForm(gui::Form* owner, const std::string& caption,
                                                 int client_width, int client_height);

// OK (the default button, Enter) and Cancel (the cancel button, Escape; modal result 2) side by
// side at `top`, OK at `ok_left` and Cancel 84 pixels to its right. OK sets no result of its
// own: its caller checks the input first.
struct OkCancelButtons {
  gui::Button* ok = nullptr;
  gui::Button* cancel = nullptr;
};
OkCancelButtons NewOkCancelButtons(gui::Form& form, int ok_left, int top);

// A box that hides its text, in the window colour.
gui::Edit* NewPasswordBox(gui::Control& parent, int left, int top, int width);

// The "Keys48" picture in a 48 x 48 paint box: its client area filled with its background
// colour and the picture stretched into a square as high as the box, centred horizontally. The
// picture is loaded now and freed with the box.
gui::PaintBox* NewKeyIconBox(gui::Control& parent, int left, int top);

// Where the controls of a dialog's panel go: on the panel, or with the agent on the form itself
// at the same places (the panel is then left out, or kept hidden, by the caller).
gui::Control& PanelOrForm(gui::Form& form, gui::Panel* panel);

// Moves a control down (negative: up) and widens it; nullptr is ignored.
void MoveDown(gui::Control* control, int dy);
void Widen(gui::Control* control, int dw);

// The controls the growth of the labels moves.
struct GrowthTargets {
  gui::Form* form = nullptr;
  gui::Panel* panel = nullptr;  // nullptr when the dialog has none (agent layout)
  gui::Button* ok = nullptr;
  gui::Button* cancel = nullptr;
};
// The buttons move down by `d`, the panel (when there is one) and the form's client area grow
// by `d`.
void GrowDialogBy(const GrowthTargets& targets, int d);

// The growth of the database password dialog on its first showing: MessageLabel grows by d1
// (the controls below it follow), HintLabel by d2 (the buttons follow both). Returns d1 + d2.
struct MessageAndHint {
  gui::Label* message = nullptr;
  gui::Label* hint = nullptr;
  // Below the message, above the hint.
  gui::Control* password_label = nullptr;
  gui::Control* password_edit = nullptr;
};
int GrowMessageAndHint(const GrowthTargets& targets, const MessageAndHint& labels);

// The growth of a dialog with only the hint to fit (the logon dialog): HintLabel grows by d, the
// buttons follow. Returns d.
int GrowHint(const GrowthTargets& targets, gui::Label& hint);

// Runs `grow` once, the first time the form is shown.
void GrowOnFirstShow(gui::Form& form, bool& layout_done, std::function<void()> grow);

// The OK handler of the dialogs that take one password: an empty box gives the error box "You
// cannot use empty password." and the focus back on the box; otherwise the modal result 1.
void AcceptNonEmptyPassword(gui::Form& form, gui::Edit& password_edit);

// Empties a password box (after its text was read, and when the dialog goes).
void ClearPasswordBox(gui::Edit* edit);

}  // namespace pelorin::shell
