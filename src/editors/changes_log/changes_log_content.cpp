/*
 * Loads and holds the rows of a change log. Load filters the local changes, merges in the server's
 * rows when there are some, and only then builds the text maker that CellText asks. Local entries
 * point into the database's log and server entries are indexes into log_result_, so both must
 * outlive the entries.
 */
#include "editors/changes_log/changes_log_content.h"

#include "database/changes/change_log.h"
#include "database/file/pwd_base.h"

namespace pelorin {

TChangesLogContent::TChangesLogContent(TPwdBase& database, std::optional<TGuid> item,
                                       TChangesLogTexts::Services services, FetchServerLog fetch)
    : database_(&database), item_(item), services_(std::move(services)), fetch_(std::move(fetch)) {
  texts_ = std::make_unique<TChangesLogTexts>(*database_, false, nullptr, services_);
}

void TChangesLogContent::Clear() {
  // The text maker was given the address of log_result_'s rows, so it is replaced once they are
  // gone.
  entries_.clear();
  log_result_.reset();
  texts_ = std::make_unique<TChangesLogTexts>(*database_, show_values_, nullptr, services_);
}

void TChangesLogContent::Load(const TChangesLogFilterValues& filter) {
  try {
    // The rights on the window's item decide for entries whose own item is gone.
    TPwdItem* item = item_ ? database_->FindByGuid(*item_, true) : database_;
    // An item that is not found counts as no right, so values stay hidden.
    show_values_ = item != nullptr && item->HasRight("VM", true);
    entries_.clear();
    log_result_.reset();
    const TGuid* item_guid = item_ ? &*item_ : nullptr;
    entries_ = FilterLocalChanges(database_->ChangesLog(), filter, item_guid);
    if (database_->LogUserActions() && fetch_) {
      log_result_ = fetch_(*database_, ServerLogQuery(filter, item_guid));
      if (log_result_ && !log_result_->empty()) MergeServerRows(entries_, *log_result_);
    }
    texts_ = std::make_unique<TChangesLogTexts>(*database_, show_values_,
                                                log_result_ ? &*log_result_ : nullptr, services_);
  } catch (...) {
    Clear();
    throw;
  }
}

std::string TChangesLogContent::CellText(size_t row, int32_t column,
                                         PasswordPrinting passwords) const {
  if (row >= entries_.size() || texts_ == nullptr) return {};
  return texts_->CellText(entries_[row], column, passwords);
}

int32_t TChangesLogContent::RemoveListedChanges() {
  std::vector<const TPwdBaseChangeRec*> listed;
  std::vector<TChangesLogEntry> kept;
  for (const TChangesLogEntry& entry : entries_) {
    if (entry.IsServer()) {
      kept.push_back(entry);
    } else {
      // Pointers are collected first; afterwards entries_ takes the kept server rows, so no entry
      // points at a removed change. Their indexes stay good because log_result_ is untouched.
      listed.push_back(entry.local);
    }
  }
  const int32_t removed = database_->ChangesLog().RemoveAll(listed);
  entries_ = std::move(kept);
  if (removed > 0) database_->SetModified(true);
  return removed;
}

}  // namespace pelorin
