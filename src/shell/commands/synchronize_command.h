#pragma once

namespace pelorin::shell {

class TMainForm;

// "Synchronize...": the synchronisation dialog for the selected open database.
void SynchronizeCommand(TMainForm& mf);

}  // namespace pelorin::shell
