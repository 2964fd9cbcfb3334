#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace pelorin::gui {

class Control;
class Form;

// Test seam: answers for modal runs (message boxes, dialogs), taken in order. When a modal run
// starts and an answer is queued, the answer runs on the form once the run is under way; it
// acts like a user (clicks, keys, typed text). While the form is still up afterwards the next
// answer runs on it; a modal run started by an answer takes the answers after it.
using ModalAnswer = std::function<void(Form&)>;
void QueueModalAnswer(ModalAnswer answer);
// An answer that ends the run with `result` without touching any control.
void QueueModalResult(int result);
size_t PendingModalAnswers();
void ClearModalAnswers();
// Runs when a modal run finds no queued answer (a test reports the failure there and ends the
// run); without it such a run waits for a real user. Returns the handler it replaces.
ModalAnswer SetUnansweredModalHandler(ModalAnswer handler);

// Acting like a user on a form: a key goes to the control with the focus (or the form).
void PressKey(Form& form, int virtual_key, bool alt = false);
void PressKeyOn(Control& control, int virtual_key, bool alt = false);
// Clicks the first visible and enabled button (or check box, radio button) with this caption;
// "&" marks are ignored. Returns false when there is none.
bool ClickButton(Form& form, std::string_view caption);
void TypeText(Control& edit, const std::string& text);

// Renders the control as it stands (shown or not) into a PNG file. Returns false on failure.
bool RenderToPng(Control& control, const std::string& path);

namespace detail {
// Called by Form::ShowModal when its run begins.
void ModalRunStarted(Form& form);
}  // namespace detail

}  // namespace pelorin::gui
