#pragma once

#include <string>
#include <vector>

namespace pelorin {
class TPwdBase;
}

namespace pelorin::shell {

// The caption of a database's node in the tree: its name; "<n> - " before it when another
// listed database has the same name (n: the 1-based place of its folder among the database
// folders), so that namesakes in different folders can be told apart; " - [Read only]" after it
// when the database is read-only.
std::string DatabaseNodeCaption(const TPwdBase& db);
// The captions of every listed database, in list order (the names compared once for all).
std::vector<std::string> DatabaseNodeCaptions();

}  // namespace pelorin::shell
