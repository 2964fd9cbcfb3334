#pragma once

namespace pelorin::shell {

class TMainForm;
struct MainFormHandlers;

// The main window's ways of opening a database: the "Open" command, the expanding of a closed
// database's node in the tree and the start-up panel's "Open database" link.
void InstallOpeningHandlers(MainFormHandlers& h);

// "Open": the tree's selected database.
void OpenCommand(TMainForm& mf);

}  // namespace pelorin::shell
