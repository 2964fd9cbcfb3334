#pragma once

namespace pelorin::shell {

class TMainForm;
struct MainFormHandlers;

// "Synchronize...": the synchronisation dialog for the selected open database.
void SynchronizeCommand(TMainForm& mf);

// Gives the command its body.
void InstallSynchronizeHandlers(MainFormHandlers& h);

}  // namespace pelorin::shell
