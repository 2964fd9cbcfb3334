#pragma once

namespace pelorin::shell {

// True while the main window exists with its tree of databases.
bool MainWindowHasTree();

}  // namespace pelorin::shell
