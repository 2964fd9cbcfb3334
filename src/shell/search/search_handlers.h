#pragma once

namespace pelorin::shell {

struct MainFormHandlers;
class TMainForm;

// "Search...": the dialog with the last text and options; on OK the position is reset and
// Search again runs.
void SearchCommand(TMainForm& mf);
// "Search again": the next hit after the last one in the current database (or in all open
// ones); without one the view returns to where it was and a message says so.
void SearchAgainCommand(TMainForm& mf);

// The two commands, and the search settings read when the main window is set up.
void InstallSearchHandlers(MainFormHandlers& h);

}  // namespace pelorin::shell
