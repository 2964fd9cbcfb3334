#pragma once

namespace pelorin::shell {

struct MainFormHandlers;

// The database and folder commands, the label edit of the tree, the record list's column
// click, the item clipboard and undo, and the messages that store a shared folder's rename.
void InstallCommandHandlers(MainFormHandlers& h);

}  // namespace pelorin::shell
