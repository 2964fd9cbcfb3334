#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "crypto/exception.h"
// MB_OK, MB_ICONWARNING, MB_ICONINFORMATION, IDOK and IDCANCEL, which the engine's message
// callback shares.
#include "database/engine_callbacks.h"

namespace pelorin {

namespace gui {
class Image;
}

// Flags of the MessageBox-compatible entries: the button set (flags & 0xF), the icon
// ((flags & 0xF0) >> 4) and the default button ((flags & 0xF00) >> 8). MB_OK, MB_ICONWARNING
// and MB_ICONINFORMATION come with the engine's callbacks.
constexpr uint32_t MB_OKCANCEL = 0x1;
constexpr uint32_t MB_ABORTRETRYIGNORE = 0x2;
constexpr uint32_t MB_YESNOCANCEL = 0x3;
constexpr uint32_t MB_YESNO = 0x4;
constexpr uint32_t MB_RETRYCANCEL = 0x5;
constexpr uint32_t MB_ICONHAND = 0x10;
constexpr uint32_t MB_ICONERROR = 0x10;
constexpr uint32_t MB_ICONSTOP = 0x10;
constexpr uint32_t MB_ICONQUESTION = 0x20;
constexpr uint32_t MB_ICONEXCLAMATION = 0x30;
constexpr uint32_t MB_ICONASTERISK = 0x40;
constexpr uint32_t MB_DEFBUTTON1 = 0x000;
constexpr uint32_t MB_DEFBUTTON2 = 0x100;
constexpr uint32_t MB_DEFBUTTON3 = 0x200;
constexpr uint32_t MB_DEFBUTTON4 = 0x300;
constexpr uint32_t MB_HELP = 0x4000;

// Results (IDOK and IDCANCEL come with the engine's callbacks).
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Flags of CustomMsgBox.
constexpr uint32_t kMsgBoxHasDetails = 0x10000;   // set by the box when there are details
constexpr uint32_t kMsgBoxChecked = 0x20000;      // the check box starts ticked
constexpr uint32_t kMsgBoxDetailsOpen = 0x40000;  // details open at once, no "Details >"
// In a button description: marks the default button (removed from the result).
constexpr int kMsgBoxDefaultMark = 0x40;
// A button with this id is a Help button.
constexpr int kMsgBoxHelpId = 15;
// Added to the result when a check box exists and is ticked.
constexpr int kMsgBoxCheckedResult = 0x80;

// System icon ids for CustomMsgBox.
constexpr int IDI_HAND = 32513;
constexpr int IDI_QUESTION = 32514;
constexpr int IDI_EXCLAMATION = 32515;
constexpr int IDI_ASTERISK = 32516;

// A button description list: pairs of (caption, result id). An empty caption ends the list.
using MsgBoxParam = std::variant<std::string, int>;
using MsgBoxButtons = std::vector<MsgBoxParam>;

// The program's modal message box: icon, a text that may scroll (selectable), the described
// buttons, an optional "Details >" pane and an optional check box. Returns the id of the button
// used (without the default mark), 2 when the box ends with Escape or its frame's close button,
// plus 0x80 when a check box exists and is ticked. `icon_id` 0 = no icon; `custom_icon` (when
// given) is drawn instead of the system icon. Bad button lists raise pelorin::Exception.
int CustomMsgBox(const std::string& text, const std::string& caption, const std::string& details,
                 uint32_t flags, int help_context, const MsgBoxButtons& buttons, int icon_id,
                 const gui::Image* custom_icon, const std::string& check_box_caption);

// The icon, and when `caption` is empty the caption, from the icon code of `flags`.
int CustomMsgBoxEx(const std::string& text, const std::string& caption, const std::string& details,
                   const MsgBoxButtons& buttons, uint32_t flags, int help_context,
                   const std::string& check_box_caption);

// MessageBox-compatible: the button set and default button from `flags`.
int CustomMessageBoxEx(const std::string& text, const std::string& caption,
                       const std::string& details, uint32_t flags, int help_context,
                       const std::string& check_box_caption);
int CustomMessageBox(const std::string& text, uint32_t flags, int help_context);

// The program's message entries: the wait cursor is off while the box is up and comes back with
// its level afterwards.
int MsgBox(const std::string& text, uint32_t flags);
int MsgBoxEx(const std::string& text, const std::string& caption, const std::string& details,
             const MsgBoxButtons& buttons, uint32_t flags, int help_context,
             const std::string& check_box_caption);

// Shows the error box for the exception being handled: `text`, a line break when `text` is not
// empty, then the exception's message. Call it inside a catch block; the wait cursor stays off
// afterwards. Outside a catch block only `text` is shown.
void ShowError(const std::string& text);
void ShowError(const std::string& text, std::exception_ptr error);

// The message of an exception as the user sees it.
std::string ExceptionMessage(std::exception_ptr error);

// The text as the box shows it: the first 4000 characters, every line break made CR LF.
std::string NormalizeMsgBoxText(std::string_view text);

// The interface font and scales the boxes are built with (set by ApplyInterfaceFont).
void SetMsgBoxInterface(const std::string& font_name, double scale_x, double scale_y);

// Shows a help topic (a Help button, F1). Without a handler nothing happens.
void SetHelpHandler(std::function<void(int context)> handler);
void ShowHelpTopic(int context);

}  // namespace pelorin
