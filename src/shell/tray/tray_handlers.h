#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace pelorin::gui {
struct MouseEvent;
}

namespace pelorin::shell {

class TMainForm;
struct MainFormHandlers;

// The tray icon's tooltip for this many open databases: "Pelorin", or with one or more
// "Pelorin - Databases opened: <n>".
std::string TrayHintText(size_t open_databases);
// Sets the tooltip from the databases of the list that are open.
void UpdateTrayHint(TMainForm& main_form);
// Hides the application behind the tray icon: the tooltip, the icon shown, the menu's "&Open"
// with its separator, and the hiding itself posted (WM_HIDEAPP). A desktop without a
// notification area would leave no way back to a hidden window: there the window is minimised
// to the task bar instead (at the start, it is shown minimised).
void HideToTrayNow(TMainForm& main_form);

// The application window is minimised (before the window manager's own minimise): to the tray
// with "HideToTray", an automatic start or the mobile-device host; then, with
// "CloseDbsOnMinimize", the dialogs are ended and the databases closed on the next timer tick.
// When it did not go to the tray the window is minimised (if it was not already).
void TrayMinimize(TMainForm& main_form);
// The application window is restored: the first restore after a minimised start applies the
// stored window state and shows a window that was kept hidden.
void TrayRestore(TMainForm& main_form);
// After WM_RESTOREAPP showed the application: the icon stays only with "TrayIconVisible", the
// menu's "&Open" and its separator go, and the first restore is applied.
void TrayRestored(TMainForm& main_form);

// The close query of the window and the application (`close` is what closing runs otherwise:
// every database closed for the exit):
// 1. "CloseToTray" and not Closing: refused, the application minimised and hidden to the tray
//    once (by the minimise when that goes to the tray, else here);
// 2. open dialogs: they are ended, refused, and Closing set so that the next close goes through;
// 3. else `close` decides; Closing, when set, follows its answer (a refused close clears it).
void TrayCloseQuery(TMainForm& main_form, bool& allow,
                    const std::function<void(TMainForm&, bool&)>& close);
// The desktop session is about to end: Closing, then the close query decides (never the tray).
// True when the session may end.
[[nodiscard]] bool QueryEndSession(TMainForm& main_form);
// Another program asks this one to end (SIGTERM, SIGINT): as when the session ends, the close
// query decides, and the program ends only when it lets it (a Cancel at a save question, a
// save that fails or open dialogs keep it running; the failure is shown).
void EndAsAsked(TMainForm& main_form);

// A click of the tray icon: the right button brings a dialog in front first (the menu then pops
// up), a double click of the left one opens the program like "&Open".
void TrayMouse(TMainForm& main_form, const gui::MouseEvent& event, bool double_click);

// The tray's handlers and the window's seams for it. Wraps the close query installed before
// (it must come after the handlers that close the databases for the exit).
void InstallTrayHandlers(MainFormHandlers& h);

// The tray menu's "Open": the program shown again through WM_RESTOREAPP.
void TrayOpen(TMainForm& main_form);

}  // namespace pelorin::shell
