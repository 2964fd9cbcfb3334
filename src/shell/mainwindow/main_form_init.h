#pragma once

namespace pelorin::gui {
class Canvas;
}

namespace pelorin::shell {

class TMainForm;

// The last step of building the main window: the link to the workspace, the status bar, the
// caption, the images, the layout stored at the last end, the settings that shape the window,
// the start state (minimised, in the tray, or as stored), the file drop target and the
// diagnostic hot key.
void InitMainForm(TMainForm& main_form);
// The window's destruction: the texts kept for clipboard, search and drop are dropped, and the
// bounds, state, splitters, description preview and button size are stored (nothing is stored
// when the settings cannot be written).
void SaveMainFormLayout(TMainForm& main_form);
// The toolbar's button size from ToolbarImages: the large (32-pixel) or small (24-pixel)
// images, the buttons' widths and the bar's height.
void ApplyToolbarSize(TMainForm& main_form);

// "E&xit": the user leaves the program (Closing); the window is asked to close.
void ExitCommand(TMainForm& main_form);
// Whether the window may close (it may unless the code that knows better says no); a window
// that closes ends the program.
void MainFormCloseQuery(TMainForm& main_form, bool& allow);
// Places the start-up panel's title, links and text below each other.
void LayOutStartupPanel(TMainForm& main_form);
// The information icon beside the advert.
void PaintInfoIcon(TMainForm& main_form, gui::Canvas& canvas);
// Shows the main window and brings it to the front (the tray menu's "&Open").
void ShowMainWindow(TMainForm& main_form);

}  // namespace pelorin::shell
