#pragma once

namespace pelorin::shell {

class TMainForm;
class TreeWorkspace;

// "Setup columns...": the columns dialog on a copy of the record list's columns (with the
// widths and order the list shows); after OK, under the database's lock, the list's columns
// and the selected folder's fields take the result.
void SetupColumnsCommand(TMainForm& mf, TreeWorkspace& workspace);
// "Customize fields...": the field definitions of the selected folder (or, when the user says
// No to giving an inheriting folder fields of its own, of the folder it inherits from) in the
// customize-fields dialog; after OK they are written back under the database's lock. A change
// realigns the list's columns, saves a shared database and empties the undo list (field
// changes cannot be undone).
void CustomizeFieldsCommand(TMainForm& mf, TreeWorkspace& workspace);

}  // namespace pelorin::shell
