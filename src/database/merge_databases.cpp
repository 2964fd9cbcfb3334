/*
 * Replays onto one database the changes another database's log holds beyond the beginning both
 * logs share. Run walks the source's transactions; ApplyTransaction passes over those it finds in
 * the target and places the others in the target's log by date; ApplyRun then edits and posts one
 * item for a group of consecutive entries. These steps share the position insertAt: target entries
 * from there on are newer, so their values win, and copied entries go in just before them. The
 * target's own logging is off meanwhile, so its log receives the source's entries rather than the
 * merge's edits.
 */
#include "database/merge_databases.h"

#include <cstdint>
#include <cstdio>
#include <optional>

#include "database/change_log.h"
#include "database/field_value_format.h"
#include "database/fields.h"
#include "database/pwd_base.h"
#include "database/pwd_folder.h"
#include "database/pwd_items_list.h"
#include "database/pwd_password.h"
#include "database/record_attachments.h"

namespace pelorin {
namespace {

// Switches the target's change logging off for the merge and restores it on every way out.
class TLogChangesOff {
 public:
  explicit TLogChangesOff(TPwdBase& base) : base_(base), old_(base.LogChanges()) {
    base_.SetLogChanges(false);
  }
  ~TLogChangesOff() { base_.SetLogChanges(old_); }
  TLogChangesOff(const TLogChangesOff&) = delete;
  TLogChangesOff& operator=(const TLogChangesOff&) = delete;
  // The setting found before logging was switched off; it decides whether the source's entries are
  // copied into the target's log.
  bool WasLogging() const { return old_; }

 private:
  TPwdBase& base_;
  bool old_;
};

std::string Str(const SecureBuffer& buffer) { return std::string(buffer.view()); }

class TMerger {
 public:
  TMerger(TPwdBase& target, TPwdBase& source) : target_(target), source_(source) {}

  // Skips the common beginning entry by entry, then applies the rest by transaction. With source
  // entries A A B C and target entries A A D, i stops at 2, and B and C are applied in turn.
  std::string Run() {
    TPwdBaseChangesLog& tlog = target_.ChangesLog();
    TPwdBaseChangesLog& slog = source_.ChangesLog();
    int32_t i = 0;
    while (i < slog.Count() && i < tlog.Count() &&
           slog.GetItem(i).TransactionGuid == tlog.GetItem(i).TransactionGuid)
      ++i;
    while (i < slog.Count()) i = ApplyTransaction(i);
    // The labels and four 32-bit counters need less than half of this buffer, so the report is not
    // cut off.
    char report[256];
    std::snprintf(report, sizeof report,
                  "Items inserted:\t%d\r\nItems updated:\t%d\r\nItems deleted:\t%d\r\n"
                  "Access denied:\t%d\r\n",
                  inserted_, updated_, deleted_, denied_);
    return report;
  }

 private:
  // Applied lets the run's entries be applied and logged, even when there is no target item to
  // change; Skipped drops the run without a trace; Denied drops it and counts it once.
  enum class TRunState { Applied, Skipped, Denied };

  // The target item with the GUID anywhere in the tree (the root included).
  TPwdItem* FindTarget(const TGuid& guid) { return target_.FindByGuid(guid, true); }
  TPwdItem* FindSource(const TGuid& guid) { return source_.FindByGuid(guid, true); }

  // Applies the source transaction starting at s; returns the index after it.
  int32_t ApplyTransaction(int32_t s) {
    TPwdBaseChangesLog& tlog = target_.ChangesLog();
    TPwdBaseChangesLog& slog = source_.ChangesLog();
    // The guard lives for one transaction, so the caller's setting is back before the next one
    // reads it.
    TLogChangesOff logOff(target_);
    const TGuid transaction = slog.GetItem(s).TransactionGuid;
    const TDateTime date = slog.GetItem(s).Date;

    bool present = false;
    // Where the transaction's entries go in the target's log: after the last scanned entry that is
    // not dated later. With s = 5 and target dates 8, 9 and 12 from there on, date 10 gives
    // position 7, before the 12. It stays empty when the target has no entries from s on; new
    // entries are then appended and no target change counts as newer.
    std::optional<int32_t> insertAt;
    {
      bool scanned = false;
      int32_t position = s;
      for (int32_t j = s; j < tlog.Count(); ++j) {
        const TPwdBaseChangeRec& t = tlog.GetItem(j);
        if (t.TransactionGuid == transaction) {
          present = true;
          break;
        }
        scanned = true;
        if (!(t.Date > date)) position = j + 1;
      }
      if (!present && scanned) insertAt = position;
    }

    int32_t end = s;
    while (end < slog.Count() && slog.GetItem(end).TransactionGuid == transaction) ++end;
    // The end is found before this return because Run continues from it, also when the transaction
    // is passed over.
    if (present) return end;

    // Consecutive entries for one item form a run that is edited and posted once. Items X X Y X
    // make three runs, since the order of the entries is kept. LogEntry advances insertAt, so a
    // later run's entries follow those of an earlier one.
    for (int32_t runStart = s; runStart < end;) {
      const TGuid itemGuid = slog.GetItem(runStart).ItemGuid;
      int32_t runEnd = runStart;
      while (runEnd < end && slog.GetItem(runEnd).ItemGuid == itemGuid) ++runEnd;
      ApplyRun(runStart, runEnd, insertAt, logOff.WasLogging());
      runStart = runEnd;
    }
    return end;
  }

  // The first entry's action decides how the whole run is handled. The item is put into an
  // editable state first, then takes the entries, and is posted last.
  void ApplyRun(int32_t from, int32_t to, std::optional<int32_t>& insertAt, bool logging) {
    const TPwdBaseChangeRec& r = source_.ChangesLog().GetItem(from);
    TRunState state = TRunState::Applied;
    TPwdItem* sourceItem = FindSource(r.ItemGuid);
    TPwdItem* targetItem = nullptr;
    bool editing = false;
    // An item the session may not see in the source is not carried over. A source item that no
    // longer exists passes this test, as its deletion or older changes may still have to be
    // replayed.
    if (sourceItem != nullptr && !sourceItem->HasRight("", false)) {
      state = TRunState::Denied;
    } else {
      targetItem = FindTarget(r.ItemGuid);
      switch (r.Action) {
        case kActionInsert:
          if (targetItem == nullptr) {
            state = InsertItem(r, sourceItem, targetItem);
            break;
          }
          // An insert whose item already exists in the target is handled as an update of that
          // item.
          [[fallthrough]];
        case kActionUpdate:
          // Without a target item the state stays Applied: nothing is edited, but the entries are
          // still copied to the log.
          if (targetItem == nullptr) break;
          if (!CheckMergeRight(*targetItem, sourceItem, r.FieldId)) {
            state = TRunState::Denied;
            targetItem = nullptr;
            break;
          }
          targetItem->Edit();
          targetItem->SetTransactionGuid(r.TransactionGuid);
          editing = true;
          break;
        case kActionDelete:
          state = DeleteItem(r, targetItem, insertAt);
          // The item may be destroyed by now, so neither the entry loop nor Post may reach it.
          targetItem = nullptr;
          break;
        default:
          break;
      }
    }

    if (state == TRunState::Applied) {
      for (int32_t k = from; k < to; ++k) {
        const TPwdBaseChangeRec& e = source_.ChangesLog().GetItem(k);
        // Starts as the source's old value; ApplyEntry replaces it with the target's own value
        // where that differs, so that the copied entry tells what was really overwritten.
        std::string oldToLog = Str(e.GetOldValue());
        if (targetItem != nullptr) ApplyEntry(e, *targetItem, sourceItem, insertAt, oldToLog);
        if (logging) LogEntry(e, oldToLog, insertAt);
      }
    }

    // An item made by InsertItem does not set editing, so its state is asked as well.
    if (targetItem != nullptr && (editing || targetItem->State() == isInserting))
      targetItem->Post();
    if (state == TRunState::Denied) {
      ++denied_;
    } else if (state == TRunState::Applied && targetItem != nullptr) {
      // Counted by the entry's action, so an insert that found its item present still counts as
      // inserted. Deletions are counted in DeleteItem, as targetItem is null here after one.
      if (r.Action == kActionInsert) ++inserted_;
      if (r.Action == kActionUpdate) ++updated_;
    }
  }

  TRunState InsertItem(const TPwdBaseChangeRec& r, TPwdItem* sourceItem, TPwdItem*& created) {
    bool denied = false;
    TPwdFolder* parent = FindOrCreateParent(r.ParentGuid, denied);
    if (denied) return TRunState::Denied;
    // With no parent to be found or no source item to copy from, created stays null and the run is
    // only logged.
    if (parent == nullptr || sourceItem == nullptr) return TRunState::Applied;
    if (!parent->HasRight("I", true)) return TRunState::Denied;
    TPwdItem* item = parent->GetItems()->AddNew(sourceItem->ItemType(), false, &r.ItemGuid);
    item->SetGuid(r.ItemGuid);
    item->SetTransactionGuid(r.TransactionGuid);
    // CopySystemField casts both items to records, so folders must be kept away from it.
    if (!item->IsFolder()) CopySystemField(*item, *sourceItem, kKindCreated);
    item->AssignIcon(*sourceItem);
    created = item;
    return TRunState::Applied;
  }

  TRunState DeleteItem(const TPwdBaseChangeRec& r, TPwdItem* targetItem,
                       const std::optional<int32_t>& insertAt) {
    if (targetItem == nullptr) return TRunState::Skipped;
    // Entries from insertAt on are dated after this deletion. If one of them concerns the item,
    // the target changed it later and the item stays.
    if (insertAt) {
      TPwdBaseChangesLog& tlog = target_.ChangesLog();
      for (int32_t j = *insertAt; j < tlog.Count(); ++j)
        if (tlog.GetItem(j).ItemGuid == r.ItemGuid) return TRunState::Skipped;
    }
    // A folder that still holds items stays, so that they do not vanish with it.
    if (targetItem->IsFolder() && static_cast<TPwdFolder*>(targetItem)->GetItems()->Count() > 0)
      return TRunState::Skipped;
    // FindTarget can return the root, which is the database itself.
    if (targetItem == &target_) return TRunState::Skipped;
    // The right is asked last, so a deletion that would be skipped anyway is not reported as
    // denied.
    if (!targetItem->HasRight("D", true)) return TRunState::Denied;
    targetItem->SetTransactionGuid(r.TransactionGuid);
    targetItem->Destroy();
    ++deleted_;
    return TRunState::Applied;
  }

  bool CheckMergeRight(TPwdItem& targetItem, TPwdItem* sourceItem, int32_t fieldId) {
    if (fieldId == kChangeFieldDefinition || fieldId == kChangeSectionName)
      return targetItem.HasRight("A", true);
    // An attachment's content is read from the source, so it takes a right there besides the one
    // on the target.
    if (fieldId == kChangeAttachment)
      return targetItem.HasRight("L", true) &&
             (sourceItem == nullptr || sourceItem->HasRight("S", true));
    return targetItem.HasRight("U", true);
  }

  // The target folder with the GUID, else one made like the source's (its parents first).
  TPwdFolder* FindOrCreateParent(const TGuid& guid, bool& denied) {
    // A GUID that belongs to a record in the target gives null; no second item is made under it.
    if (TPwdItem* found = FindTarget(guid)) {
      return found->IsFolder() ? static_cast<TPwdFolder*>(found) : nullptr;
    }
    TPwdItem* sourceItem = FindSource(guid);
    if (sourceItem == nullptr || !sourceItem->IsFolder()) return nullptr;
    // The two roots stand for each other even when their GUIDs differ, which also ends the
    // recursion.
    if (sourceItem == &source_) return &target_;
    TPwdFolder* sourceParent = sourceItem->GetParent();
    if (sourceParent == nullptr) return nullptr;
    // For a source path root/A/B of which the target has only the root, the call for B calls for
    // A, which gets the root, creates A in it and returns it as the parent of B.
    TPwdFolder* parent = FindOrCreateParent(sourceParent->Guid(), denied);
    if (parent == nullptr) return nullptr;
    if (!parent->HasRight("I", true)) {
      // Tells the caller that null means a missing right, not a folder that could not be found.
      denied = true;
      return nullptr;
    }
    auto* folder =
        static_cast<TPwdFolder*>(parent->GetItems()->AddNew(kItemTypeFolder, false, &guid));
    folder->SetGuid(guid);
    folder->Assign(*sourceItem);
    // Posted here, because ApplyRun posts only the item of its own run.
    folder->Post();
    return folder;
  }

  // Copies the value of the record field of the kind from the source record (when both have
  // one); the program fills these kinds itself, so no edit or rights check applies.
  static void CopySystemField(TPwdItem& target, TPwdItem& source, uint8_t kind) {
    auto& from = static_cast<TPwdPassword&>(source);
    TPwdField* sourceField = from.GetFields()->FindByKind(kind);
    if (sourceField == nullptr) return;
    SecureBuffer value;
    {
      TFieldBypass bypass(*sourceField);
      value = sourceField->GetValueText();
    }
    auto& to = static_cast<TPwdPassword&>(target);
    TPwdField* targetField = to.GetFields()->FindByKind(kind);
    // The bytes are written without conversion, so they keep their meaning only between fields of
    // one data type.
    if (targetField == nullptr || targetField->DataType() != sourceField->DataType()) return;
    TFieldNoCheck noCheck(*targetField);
    targetField->WriteValue(value.data(), value.size());
  }

  // The first target entry at or after the insertion position for the same value.
  TPwdBaseChangeRec* LaterTargetChange(const TPwdBaseChangeRec& e,
                                       const std::optional<int32_t>& insertAt) {
    // Without a position there are no newer target entries, and a section name is never held back
    // by one.
    if (!insertAt || e.FieldId == kChangeSectionName) return nullptr;
    TPwdBaseChangesLog& tlog = target_.ChangesLog();
    for (int32_t j = *insertAt; j < tlog.Count(); ++j) {
      TPwdBaseChangeRec& t = tlog.GetItem(j);
      // Attachments of one record share a FieldId, as do field definitions of one folder;
      // ObjectGuid tells them apart.
      if (t.ItemGuid == e.ItemGuid && t.FieldId == e.FieldId && t.ObjectGuid == e.ObjectGuid)
        return &t;
    }
    return nullptr;
  }

  void ApplyEntry(const TPwdBaseChangeRec& e, TPwdItem& targetItem, TPwdItem* sourceItem,
                  const std::optional<int32_t>& insertAt, std::string& oldToLog) {
    const std::string newValue = Str(e.GetNewValue());
    TPwdBaseChangeRec* later = LaterTargetChange(e, insertAt);
    // A definition entry with equal old and new values is not held back by a newer target entry;
    // ApplyFieldDefinition then takes just the field's placement.
    const bool sameDefinition =
        e.FieldId == kChangeFieldDefinition && Str(e.GetOldValue()) == newValue;
    if (later != nullptr && !sameDefinition) {
      // The newer target value stays and its entry is chained to this one. If the source changed a
      // to b and the target later changed a to c, the item keeps c and the log reads a to b, then
      // b to c.
      later->SetOldValue(newValue);
      return;
    }
    // The icon comes from the source item as it is now, not from the entry.
    if (e.FieldId == kChangeIcon) {
      if (sourceItem != nullptr) targetItem.AssignIcon(*sourceItem);
      return;
    }
    if (!targetItem.IsFolder()) {
      auto& record = static_cast<TPwdPassword&>(targetItem);
      if (e.FieldId == kChangeAttachment) {
        ApplyAttachment(e, record, sourceItem, newValue);
      } else {
        ApplyRecordValue(e, record, sourceItem, newValue, oldToLog);
      }
      if (sourceItem != nullptr && !sourceItem->IsFolder()) {
        CopySystemField(record, *sourceItem, kKindModified);
        CopySystemField(record, *sourceItem, kKindModifiedBy);
      }
      return;
    }
    auto& folder = static_cast<TPwdFolder&>(targetItem);
    if (e.FieldId == kChangeFolderName) {
      if (folder.Name() != newValue) {
        oldToLog = folder.Name();
        folder.SetName(newValue);
      }
    } else if (e.FieldId == kChangeFieldDefinition && sourceItem != nullptr &&
               sourceItem->IsFolder()) {
      ApplyFieldDefinition(e, folder, static_cast<TPwdFolder&>(*sourceItem), later != nullptr);
    }
  }

  // The target attachment with the entry's GUID is deleted (empty new value) or takes name,
  // description and content of the source's attachment with that GUID.
  static void ApplyAttachment(const TPwdBaseChangeRec& e, TPwdPassword& record,
                              TPwdItem* sourceItem, const std::string& newValue) {
    if (sourceItem == nullptr || sourceItem->IsFolder()) return;
    TPwdFilesList& files = record.GetFiles();
    int32_t index = files.IndexOfGuid(e.ObjectGuid);
    if (index < 0) {
      if (newValue.empty()) return;
      files.AddNew(false).Guid = e.ObjectGuid;
      // The GUID set just now is what finds the new attachment's index, which the code below
      // needs.
      index = files.IndexOfGuid(e.ObjectGuid);
      if (index < 0) return;
    }
    if (newValue.empty()) {
      files.Delete(index);
      return;
    }
    TPwdFileAttach& attachment = files.GetItem(index);
    TPwdFilesList* sourceFiles = static_cast<TPwdPassword&>(*sourceItem).Files();
    const int32_t sourceIndex =
        sourceFiles != nullptr ? sourceFiles->IndexOfGuid(e.ObjectGuid) : -1;
    if (sourceIndex >= 0) attachment.Assign(sourceFiles->GetItem(sourceIndex), true);
    attachment.SetChanged(true);
  }

  void ApplyRecordValue(const TPwdBaseChangeRec& e, TPwdPassword& record, TPwdItem* sourceItem,
                        const std::string& newValue, std::string& oldToLog) {
    TPwdField* field = record.GetFields()->FindById(e.FieldId);
    // When the target has no field with this id, the source's field gives its name and the target
    // is searched by that.
    if (field == nullptr && sourceItem != nullptr && !sourceItem->IsFolder()) {
      auto& sourceRecord = static_cast<TPwdPassword&>(*sourceItem);
      TPwdField* sourceField = sourceRecord.GetFields()->FindById(e.FieldId);
      if (sourceField != nullptr) {
        const std::string name = sourceField->Name();
        field = record.GetFields()->FindByName(name);
      }
    }
    if (field == nullptr) return;
    // Taken before SetAsText overwrites it.
    std::string before;
    {
      TFieldBypass bypass(*field);
      before = field->GetDisplayText();
    }
    try {
      field->SetAsText(newValue);
    } catch (const EConvertError&) {
      return;  // a value this field rejects is left out
    }
    // If the source changed a to b and the target held c, the entry is logged as c to b; if it
    // already held b, it stays a to b.
    if (before != newValue) oldToLog = before;
  }

  void ApplyFieldDefinition(const TPwdBaseChangeRec& e, TPwdFolder& folder, TPwdFolder& source,
                            bool laterChange) {
    const std::string newValue = Str(e.GetNewValue());
    const std::string oldValue = Str(e.GetOldValue());
    // A folder without its own list sees an ancestor's, and changing that would alter other
    // folders too. It therefore first gets its own copy of the source's list.
    if (!folder.HasOwnFields() && source.GetFields() != nullptr) {
      folder.CreateOwnFields(0);
      folder.OwnFields()->Assign(*source.GetFields());
    }
    TPwdFieldsList* fields = folder.GetFields();
    TPwdField* sourceField = source.GetFields()->FindByGuid(e.ObjectGuid);
    // The source has since lost the field, so there is nothing to copy. Past this line a non-empty
    // new value guarantees a source field, which the last two branches rely on.
    if (sourceField == nullptr && !newValue.empty()) return;
    TPwdField* field = fields->FindByGuid(e.ObjectGuid);
    // An empty old value marks an added field, an empty new value a deleted one.
    if (field == nullptr && oldValue.empty() && sourceField != nullptr) {
      field = fields->AddNew(sourceField->Name(), sourceField->DataType(), sourceField->Id(),
                             sourceField->Kind());
    }
    if (field == nullptr) return;
    if (newValue.empty()) {
      fields->Delete(field->Index());
    } else if (laterChange && oldValue == newValue) {
      // The target's newer definition is kept apart from these three properties.
      field->SetOrder(sourceField->Order());
      field->SetColumnIndex(sourceField->ColumnIndex());
      field->SetGroup(sourceField->GetGroup());
    } else {
      field->Assign(*sourceField);
    }
  }

  void LogEntry(const TPwdBaseChangeRec& e, const std::string& oldToLog,
                std::optional<int32_t>& insertAt) {
    TPwdBaseChangeRec copy;
    copy.Date = e.Date;
    copy.UserGuid = e.UserGuid;
    copy.UserName = e.UserName;
    copy.Action = e.Action;
    copy.ItemGuid = e.ItemGuid;
    copy.ParentGuid = e.ParentGuid;
    copy.FieldId = e.FieldId;
    copy.SetOldValue(oldToLog);
    copy.SetNewValue(Str(e.GetNewValue()));
    // Keeping the transaction's GUID lets a later merge recognize it in the target's log.
    copy.TransactionGuid = e.TransactionGuid;
    copy.ComputerName = e.ComputerName;
    copy.HostAddress = e.HostAddress;
    copy.ObjectGuid = e.ObjectGuid;
    TPwdBaseChangesLog& tlog = target_.ChangesLog();
    tlog.Add() = std::move(copy);
    if (!insertAt) return;
    // Move the new entry from the end to the insertion position.
    for (int32_t j = tlog.Count() - 1; j > *insertAt; --j)
      std::swap(tlog.GetItem(j), tlog.GetItem(j - 1));
    // With six entries and insertAt 4, the new one starts at index 6 and two swaps bring it to 4,
    // the former 4 and 5 moving up in order. insertAt becomes 5, so the next entry follows this
    // one.
    ++*insertAt;
  }

  TPwdBase& target_;
  TPwdBase& source_;
  // The counters count runs, not log entries: an item updated in three transactions counts three
  // times.
  int32_t inserted_ = 0;
  int32_t updated_ = 0;
  int32_t deleted_ = 0;
  int32_t denied_ = 0;
};

}  // namespace

std::string MergeChanges(TPwdBase& target, TPwdBase& source) {
  return TMerger(target, source).Run();
}

}  // namespace pelorin
