#pragma once

namespace pelorin::gui {
class Canvas;
}

namespace pelorin::shell {

class TMainForm;

// The last step of building the main window: the status bar, the caption, the hidden commands
// and the start-up panel as it stands before any database is known. The settings, images and
// start state are applied by the code that reads them.
void InitMainForm(TMainForm& main_form);

// "E&xit": the user leaves the program; the window is asked to close.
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
