#pragma once

namespace pelorin::shell {

class TMainForm;
class TreeWorkspace;

// "Delete" in the record list: asks, then deletes the selected records in row order under the
// database's lock. It stops at the first record the user may not delete ("Access denied.",
// shown afterwards); the records deleted before it stay deleted and are saved. The list keeps
// a current row near the deleted ones.
void DeleteSelectedRecords(TMainForm& mf, TreeWorkspace& workspace);

// "Delete": the tree's item while the tree has the focus, else the list's records; the
// automatic refresh waits meanwhile.
void DeleteCommand(TMainForm& mf, TreeWorkspace& workspace);

}  // namespace pelorin::shell
