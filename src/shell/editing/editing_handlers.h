#pragma once

namespace pelorin::shell {

struct MainFormHandlers;
class TMainForm;

// "New record..." and "Edit record..." of the main window, and the record list's double click
// and Enter, which edit the selected record.
void InstallEditingHandlers(MainFormHandlers& h);

// The two commands as the handlers run them.
void NewRecordCommand(TMainForm& mf);
void EditRecordCommand(TMainForm& mf);

}  // namespace pelorin::shell
