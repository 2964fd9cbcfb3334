#pragma once

#include <string>

#include "gui/services/sync_choices.h"

namespace pelorin {

class TPwdBase;

// Synchronises the open local database with another copy of it (`remote`, which may be closed:
// it is opened here, with the local copy's password first, then as the shell asks). The remote
// copy's changes are merged into the local copy (saved at once when it is shared); both ways,
// the local copy's changes, then, into the remote copy, which is saved with a backup copy. Both
// copies stay locked for the merge (the local one first), the local one re-read first when
// another program saved it. True when the merge ran; a refused logon or lock gives false without
// a report (the shell said why), and any error is shown and gives false.
//
// Both ways, the remote copy is read again under its lock when another program saved it since
// it was opened (the logon may have taken a while), so that nothing saved there meanwhile is
// overwritten. A copy is never synchronised with its own file, whatever the path says: that is
// refused with a message.
[[nodiscard]] bool SynchronizeDatabases(TPwdBase& local, TPwdBase& remote, SyncDirection direction,
                                        SyncReport report);

// Whether two paths name the same file (the same device and inode: hard links and other
// spellings of a path included).
[[nodiscard]] bool SameDatabaseFile(const std::string& a, const std::string& b);

}  // namespace pelorin
