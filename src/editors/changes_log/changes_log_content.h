#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "editors/changes_log/changes_log_entries.h"
#include "editors/changes_log/changes_log_texts.h"

namespace pelorin {

class TPwdBase;

// What the change-log window lists: the entries of one load (local changes that pass the filter
// and the server's rows), with the texts of their cells. Entries point into the database's
// change log, so they are good only until the log changes: after the database was read again,
// Load runs again before anything uses them.
class TChangesLogContent {
 public:
  using FetchServerLog =
      std::function<std::optional<std::vector<TLogEntry>>(TPwdBase&, const TLogQuery&)>;

  TChangesLogContent(TPwdBase& database, std::optional<TGuid> item,
                     TChangesLogTexts::Services services, FetchServerLog fetch);

  TPwdBase& Database() const { return *database_; }
  const std::optional<TGuid>& Item() const { return item_; }
  const std::vector<TChangesLogEntry>& Entries() const { return entries_; }
  const std::optional<std::vector<TLogEntry>>& LogResult() const { return log_result_; }
  // The viewer may see values on the window's item (or on the whole database).
  bool ShowValues() const { return show_values_; }
  // The texts of the last load; nullptr before the first and after a failed one.
  const TChangesLogTexts* Texts() const { return texts_.get(); }

  // Lists the entries anew: the local changes that pass the filter, then, for a database that
  // logs to the server, the server's rows merged in by date. A failure leaves the list empty and
  // raises.
  void Load(const TChangesLogFilterValues& filter);
  // Empties the list.
  void Clear();

  std::string CellText(size_t row, int32_t column, PasswordPrinting passwords) const;

  // Removes every listed local change from the database's change log and from the list (the
  // server's rows stay) and marks the database modified when one went; returns their number.
  int32_t RemoveListedChanges();

 private:
  TPwdBase* database_;
  std::optional<TGuid> item_;
  TChangesLogTexts::Services services_;
  FetchServerLog fetch_;
  std::vector<TChangesLogEntry> entries_;
  std::optional<std::vector<TLogEntry>> log_result_;
  bool show_values_ = false;
  std::unique_ptr<TChangesLogTexts> texts_;
};

}  // namespace pelorin
