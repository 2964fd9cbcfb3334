#pragma once

#include <cstdint>

#include "crypto/exception.h"

namespace pelorin {
class TPwdBase;
}
namespace pelorin::gui {
class ListView;
class TreeView;
}  // namespace pelorin::gui

namespace pelorin::shell {

// Takes the folder-change notification that the program's own file access just caused out of
// the pending changes, so that the view is not rebuilt for it: under the automatic-refresh lock
// the main window's change check runs (up to three times, 1 ms apart) until it notes a change;
// then the tick of the last change goes back to `kept_tick` (the value the caller read before
// touching the files), on every path. Nothing happens while the main window has no change check.
void AbsorbOwnChange(uint32_t kept_tick);

// The exclusive lock around one change of a shared database ("Concurrent write access", not
// read-only; any database with `force`): true when the database may be changed now (locked, or
// no lock needed); a lock that cannot be had in `seconds` asks Retry/Cancel, and false means the
// user gave up.
[[nodiscard]] bool LockDatabase(TPwdBase& db, int32_t seconds, bool force);
// Whether LockDatabase(db, _, force) takes the lock file, as the database stands now: with
// `force`, or for a shared database that is not read-only.
bool TakesLock(const TPwdBase& db, bool force);
// Ends one level of the lock (force: all), for shared databases only.
void UnlockDatabase(TPwdBase& db, bool force);
// Ends one level of a lock that LockDatabase took, whatever the database's options say now (the
// change made under the lock may have switched "Concurrent write access" off).
void EndTakenLock(TPwdBase& db);
// After a change: a modified shared database (nullptr: the selected one) is saved at once, with
// a backup copy.
void SaveIfModified(TPwdBase* db);
// A shared database that a change was about to work on could not be read again (another
// program changed its password, or left its file cut): it is closed and the views no longer
// show its items. The text names every database the rescan could not read, and why.
class DatabaseReadAgainError : public Exception {
 public:
  using Exception::Exception;
};

// For a shared database (nullptr: the selected one): reads it again when another program saved
// it, rebuilding the tree and the list. True when it did; every item object of it was replaced
// then and must be looked up again by GUID. When it cannot be read again it is closed and
// DatabaseReadAgainError raised; other databases the rescan could not read are told of at once.
[[nodiscard]] bool ReloadIfChangedByOthers(TPwdBase* db = nullptr);
// The same on these views, for any database: true also when the database is no longer listed.
[[nodiscard]] bool ReadAgainIfChangedByOthers(TPwdBase& db, gui::TreeView& tree,
                                              gui::ListView* list);

}  // namespace pelorin::shell
