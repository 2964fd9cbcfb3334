#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "editors/changes_log/changes_log_filter_values.h"
#include "logclient/action_log_client.h"
#include "platform/system/guid.h"

namespace pelorin {

class TPwdBaseChangeRec;
class TPwdBaseChangesLog;

// One row of the change-log window: a change of the database's own log, or a row of the
// server's log (an index into the last "GetLog" result). `stripe` groups the local changes of
// one edit (same time to a ten-thousandth of a day, action, item and user) under one
// background.
struct TChangesLogEntry {
  const TPwdBaseChangeRec* local = nullptr;
  int32_t server_row = -1;
  uint8_t stripe = 0;

  bool IsServer() const { return local == nullptr; }
};

// Whether a local change passes the filter (and, for a window of one item, belongs to it).
[[nodiscard]] bool ChangeMatchesFilter(const TPwdBaseChangeRec& change,
                                       const TChangesLogFilterValues& filter, const TGuid* item);

// The local changes that pass, in the log's order, with their stripes.
std::vector<TChangesLogEntry> FilterLocalChanges(const TPwdBaseChangesLog& log,
                                                 const TChangesLogFilterValues& filter,
                                                 const TGuid* item);

// The "GetLog" question for the filter: a server action chosen asks for its code, a local
// action asks for none of the server's (-1), no action for all (0).
TLogQuery ServerLogQuery(const TChangesLogFilterValues& filter, const TGuid* item);

// Appends every server row and sorts all entries by date, oldest first (not stable: rows of one
// date may stand in any order).
void MergeServerRows(std::vector<TChangesLogEntry>& entries, const std::vector<TLogEntry>& rows);

// The date of an entry (local change or server row).
TDateTime EntryDate(const TChangesLogEntry& entry, const std::vector<TLogEntry>& rows);

}  // namespace pelorin
