#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/files/rewrite_in_place.h"

namespace pelorin {

// What saves that did not end leave beside a file: the recovery copy of a rewrite in place
// (see rewrite_in_place.h), which the next open finishes the rewrite from, and temporary files
// ("<prefix>XXXXXX.tmp") that a killed save made, each a complete or partial copy of the file
// it was saving (which may open with a password of its time). Nothing here touches a temporary
// file that is marked in use (TempFileUseOf) or that the caller may not open for reading.

// How long a temporary file that nobody marks in use is still taken for a save's own: the
// moment between its creation and its mark. Its times may come from another computer's clock,
// so the age counts in either direction.
inline constexpr std::chrono::seconds kStaleTempFileAge{60};

enum class RewriteRecovery {
  // No rewrite of the file was left unfinished (or it cannot be finished now: the file is held
  // against writers, or the caller may not write it).
  None,
  // The rewrite had ended but its copy was still there; the copy is gone now.
  AlreadyWhole,
  // The rewrite had stopped part way and has been finished from the copy.
  Completed,
  // The rewrite had stopped part way (the file holds other bytes than its recovery copy) and
  // the caller may not write the file: it is not whole until someone who may opens it.
  Unfinished,
};

// Finishes a rewrite in place of `target` that stopped part way: when a recovery copy beside
// the file names it and no save is writing that copy any more, the file is rewritten from it
// (waiting up to `wait_ms` for its readers) and the copy removed. Only a copy that nobody may
// have made or changed who may not write the file counts (its owner is the file's owner, this
// user or root, or a member of the file's group that may write it): a copy of anybody else is
// passed by, here and by the saves. Opens at the same moment finish the rewrite one after the
// other. A file held against writers by another open (SharedFile) is left for its holder, whose
// next save writes it whole. `after_first_piece` (when set) is called once the rewrite has
// written its first piece into the file (see RewriteFromCopy): the moment a fault does most harm.
// A caller who may not write the file finishes nothing: in the readers' turn it looks whether
// the rewrite had ended, and says Unfinished when it had not.
RewriteRecovery FinishInterruptedRewrite(const std::string& target,
                                         const std::string& prefix = "ZQTF",
                                         uint32_t wait_ms = 30000,
                                         const std::function<void()>& after_first_piece = nullptr);

// Whether a rewrite in place of `target` stopped part way and is not finished yet: a recovery
// copy beside the file names it, no save is writing that copy any more, and its content is not
// the file's. Asked by a reader in its turn (RewriteTurn::ForReading), so that no rewrite runs
// meanwhile: then the rewrite this reader waited for ended with the file whole, or was killed.
bool RewriteLeftUnfinished(const std::string& target, const std::string& prefix = "ZQTF");

// Removes the stale temporary files with this prefix in `folder`: those not marked in use and
// last written kStaleTempFileAge or more before (or after) `now`, and the recovery copies of
// rewrites that ended or whose file is gone or was replaced since. A recovery copy that its file
// still needs is kept. Returns how many were removed; a file that cannot be removed is left.
size_t RemoveStaleTempFiles(const std::string& folder, const std::string& prefix,
                            std::chrono::system_clock::time_point now);

// Under a rewrite's turn (see RewriteTurn), before the save's own copy becomes a recovery copy:
// removes every other recovery copy of `target` (`identity`), whose content the rewrite is about
// to make old, so that no later open finishes an older save over it. A copy that cannot be
// removed is cut to nothing; one that cannot be either raises SystemError, and the rewrite must
// not begin.
void DiscardRecoveryCopies(const std::string& target, const FileIdentity& identity,
                           const std::string& prefix, const std::string& own_copy);

}  // namespace pelorin
