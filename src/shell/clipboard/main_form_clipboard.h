#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "shell/clipboard/one_paste_clipboard.h"

namespace pelorin::gui {
class Clipboard;
}

namespace pelorin::shell {

class TMainForm;
struct MainFormHandlers;

inline constexpr int kCopyFieldActionCount = 9;

// The main window's clipboard state: the one-paste clipboard and, for each of the nine
// field-copy actions, the index of the field it copies in its folder's field list (-1: unused).
struct TMainFormClipboard {
  std::unique_ptr<TOnePasteClipboard> clipboard;
  std::array<int32_t, kCopyFieldActionCount> copy_field_tags{-1, -1, -1, -1, -1, -1, -1, -1, -1};
};

// The state of the main window (one per process, like the window); like the window, only the
// GUI thread may touch it.
TMainFormClipboard& MainFormClipboard();
// Binds the state to the window and a clipboard (the system's, or a test's); the window's
// messages are posted to its form.
void AttachMainFormClipboard(TMainForm& mf, gui::Clipboard& clipboard);
// Drops the values and the binding (the window is going).
void DetachMainFormClipboard();

// Gives the field-copy actions the copyable fields of the selected folder: first the password
// fields, then the regular and web-address fields less the first one met (normally the title),
// in editing order, at most nine; the others are hidden.
void BuildCopyActions(TMainForm& mf);
// A field-copy action's click: the field of that index of the first selected record goes to
// the clipboard for one paste, and the first visible, enabled field-copy entry of the other
// kind (password / not password) is queued behind it. Errors are shown, never raised.
void CopyFieldToClipboard(TMainForm& mf, int32_t field_index);
// The action's own entry: the field index it was given by BuildCopyActions.
void CopyFieldAction(TMainForm& mf, int action_index);
// A secret the user copies from one of the program's windows (the password generator, a
// password shown in the record window): offered for one paste with nothing queued behind it and
// withdrawn after the same time as a field's value. Raises when the clipboard cannot be taken or
// the main window has no clipboard.
void CopySecretText(std::string_view text);

// A program asks for the copied text: 0 rendered (text set), 1 refused.
int RenderClipboard(TMainForm& mf, SecureBuffer& text);
// The messages of the clipboard; true when the clear emptied it.
bool ClearClipboardMessage(TMainForm& mf);
void ClipboardMonitorMessage(TMainForm& mf);
// "Clear clipboard": drops both values and empties the clipboard, whatever it holds.
void ClearClipboardCommand(TMainForm& mf);
// The toolbar's copy button: the first visible, enabled field-copy action; its arrow opens the
// field-copy menu below the button.
void CopyButtonCommand(TMainForm& mf);
void CopyFieldDropDown(TMainForm& mf);

// Wires the field-copy actions, "Clear clipboard", the copy button, the timer's withdrawal and
// the window's end into the main window's handlers.
void InstallClipboardHandlers(MainFormHandlers& h);

// Texts.
inline constexpr const char kCopyFieldCaption[] = "Copy %s to clipboard";
inline constexpr const char kClipboardMonitorWarning[] =
    "Some application monitors the clipboard.\rIt is security risk for you.";
inline constexpr const char kClipboardCleared[] = "Clipboard has been cleared.";
// Optional setting (default section): how long a copied value stays pasteable, in seconds.
inline constexpr const char kClipboardTimeoutKey[] = "ClipboardTimeoutSec";

}  // namespace pelorin::shell
