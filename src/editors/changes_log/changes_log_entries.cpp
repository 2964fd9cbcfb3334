#include "editors/changes_log/changes_log_entries.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "database/changes/change_log.h"
#include "platform/text_time/text.h"

namespace pelorin {

namespace {

// The first `count` characters (code points) of a UTF-8 text; the whole text when shorter.
std::string_view FirstCharacters(std::string_view text, size_t count) {
  size_t at = 0;
  for (size_t seen = 0; at < text.size() && seen < count; ++seen) {
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  }
  return text.substr(0, at);
}

// The key that groups the changes of one edit: the time to a ten-thousandth of a day.
int64_t TimeKey(TDateTime date) { return static_cast<int64_t>(std::trunc(date * 10000.0)); }

bool SameGroup(const TPwdBaseChangeRec& a, const TPwdBaseChangeRec& b) {
  return TimeKey(a.Date) == TimeKey(b.Date) && a.Action == b.Action && a.ItemGuid == b.ItemGuid &&
         a.UserGuid == b.UserGuid;
}

// The filter with the computer text's length in characters, counted once for a whole walk.
bool Matches(const TPwdBaseChangeRec& change, const TChangesLogFilterValues& filter,
             const TGuid* item, size_t computer_chars) {
  if (item != nullptr && change.ItemGuid != *item) return false;
  // The From day counts from after its 00:00; the To day is included whole.
  if (filter.DateFrom != 0 && !(change.Date > filter.DateFrom)) return false;
  if (filter.DateTo != 0 && !(change.Date < filter.DateTo + 1)) return false;
  if (filter.UserChosen() && change.UserGuid != filter.UserGuid) return false;
  if (filter.ActionChosen() && change.Action != filter.Action) return false;
  if (!filter.Computer.empty()) {
    const bool by_name =
        AnsiSameText(FirstCharacters(change.ComputerName, computer_chars), filter.Computer);
    const bool by_address = FirstCharacters(change.HostAddress, computer_chars) == filter.Computer;
    if (!by_name && !by_address) return false;
  }
  return true;
}

}  // namespace

bool ChangeMatchesFilter(const TPwdBaseChangeRec& change, const TChangesLogFilterValues& filter,
                         const TGuid* item) {
  return Matches(change, filter, item, Utf8CharacterCount(filter.Computer));
}

std::vector<TChangesLogEntry> FilterLocalChanges(const TPwdBaseChangesLog& log,
                                                 const TChangesLogFilterValues& filter,
                                                 const TGuid* item) {
  std::vector<TChangesLogEntry> entries;
  const TPwdBaseChangeRec* previous = nullptr;
  uint8_t stripe = 0;
  const size_t computer_chars = Utf8CharacterCount(filter.Computer);
  const int32_t count = log.Count();
  for (int32_t i = 0; i < count; ++i) {
    const TPwdBaseChangeRec& change = log.GetItem(i);
    if (!Matches(change, filter, item, computer_chars)) continue;
    // A change of the same edit as the one listed before it keeps its background; the first
    // group gets stripe 1.
    if (previous == nullptr || !SameGroup(*previous, change)) stripe = stripe == 0 ? 1 : 0;
    entries.push_back({&change, -1, stripe});
    previous = &change;
  }
  return entries;
}

TLogQuery ServerLogQuery(const TChangesLogFilterValues& filter, const TGuid* item) {
  TLogQuery query;
  query.item = item;
  query.date_from = filter.DateFrom;
  query.date_to = filter.DateTo;
  if (!filter.ActionChosen()) {
    query.action = 0;
  } else if (filter.Action > kServerActionOffset) {
    query.action = filter.Action - kServerActionOffset;
  } else {
    query.action = -1;
  }
  query.user = filter.UserChosen() ? &filter.UserGuid : nullptr;
  query.computer = filter.Computer;
  return query;
}

TDateTime EntryDate(const TChangesLogEntry& entry, const std::vector<TLogEntry>& rows) {
  if (!entry.IsServer()) return entry.local->Date;
  return rows[static_cast<size_t>(entry.server_row)].date;
}

void MergeServerRows(std::vector<TChangesLogEntry>& entries, const std::vector<TLogEntry>& rows) {
  if (rows.empty()) return;
  entries.reserve(entries.size() + rows.size());
  for (size_t row = 0; row < rows.size(); ++row) {
    entries.push_back({nullptr, static_cast<int32_t>(row), 0});
  }
  std::sort(entries.begin(), entries.end(),
            [&rows](const TChangesLogEntry& a, const TChangesLogEntry& b) {
              return EntryDate(a, rows) < EntryDate(b, rows);
            });
}

}  // namespace pelorin
