#pragma once

#include <cstdint>

namespace pelorin::gui {
struct Message;
}

namespace pelorin::shell {

class TMainForm;

// Binds the saving of the list's columns and the look at the database folders to the window's
// workspace state and posts the deferred start, which finds the databases and fills the tree
// once the window's construction is over.
void ConnectDatabaseViews(TMainForm& mf);
// The deferred start's message: scans the database folders (a wparam other than 0 keeps the
// plain items of the databases found) and fills the tree; true when handled.
bool DatabaseViewsMessage(TMainForm& mf, gui::Message& message);
// How long the database folders stay without a new change before the view follows them.
inline constexpr uint32_t kFolderQuietMs = 1000;
// The longest the view waits for that quiet: folders that never stay quiet (a program that
// writes there all the time) are followed this long after their first change not yet shown.
inline constexpr uint32_t kFolderLongestWaitMs = 10000;
// The main timer's look at the database folders: a change seen by a folder watch is noted, and
// once the folders have been quiet for more than kFolderQuietMs since the last one (or changed
// on for kFolderLongestWaitMs) the tree and the list are rebuilt, under the automatic-refresh
// lock (nothing while automatic refreshes are held off).
void CheckDatabaseFolders(TMainForm& mf);

}  // namespace pelorin::shell
