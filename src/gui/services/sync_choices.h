#pragma once

namespace pelorin {

// Which way the changes of a synchronisation go: the remote copy's changes into the local one
// only, or both ways.
enum class SyncDirection : bool { kBothWays = false, kLocalOnly = true };
// Whether the synchronisation's report box is shown at its end.
enum class SyncReport : bool { kShow = false, kSilent = true };

}  // namespace pelorin
