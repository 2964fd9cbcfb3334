#pragma once

namespace pelorin::shell {

class TMainForm;
struct MainFormHandlers;

// The options applied when the window is built, the activity stamp, and the main timer's
// closing of idle databases around the folder check already there.
void InstallSavingHandlers(MainFormHandlers& h);

// "Save" and "Close": the database on view, else the one of the selected node, when it is open.
void SaveCommand(TMainForm& mf);
void CloseCommand(TMainForm& mf);
// "Save all".
void SaveAllCommand(TMainForm& mf);

}  // namespace pelorin::shell
