#include "database/transfer/merge_databases.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "database/attachments/record_attachments.h"
#include "database/changes/change_log.h"
#include "database/file/pwd_base.h"
#include "database/items/field_value_format.h"
#include "database/items/fields.h"
#include "database/items/pwd_folder.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"
#include "database/transfer/merge_log_index.h"

namespace pelorin {
namespace {

// Switches the target's change logging off for the merge and restores it on every way out. No
// right is needed for it (a session without "A" merges too).
class TLogChangesOff {
 public:
  explicit TLogChangesOff(TPwdBase& base) : base_(base), old_(base.LogChanges()) {
    base_.SuspendLogChanges(false);
  }
  ~TLogChangesOff() { base_.SuspendLogChanges(old_); }
  TLogChangesOff(const TLogChangesOff&) = delete;
  TLogChangesOff& operator=(const TLogChangesOff&) = delete;
  bool WasLogging() const { return old_; }

 private:
  TPwdBase& base_;
  bool old_;
};

std::string Str(const SecureBuffer& buffer) { return std::string(buffer.view()); }

class TMerger {
 public:
  TMerger(TPwdBase& target, TPwdBase& source) : target_(target), source_(source) {}

  std::string Run() {
    TPwdBaseChangesLog& tlog = target_.ChangesLog();
    TPwdBaseChangesLog& slog = source_.ChangesLog();
    int32_t i = 0;
    while (i < slog.Count() && i < tlog.Count() &&
           slog.GetItem(i).TransactionGuid == tlog.GetItem(i).TransactionGuid)
      ++i;
    if (i < slog.Count()) {
      TLogChangesOff logOff(target_);
      // Everything from here on lies at or after the point where the two logs part; the
      // target's records from there are indexed (and put back when the merge ends).
      TMergeLogIndex index(tlog, i, logOff.WasLogging() ? slog.Count() - i : 0);
      log_ = &index;
      commonEnd_ = i;
      logging_ = logOff.WasLogging();
      PrepareTables(i);
      while (i < slog.Count()) i = ApplyTransaction(i);
      log_ = nullptr;
    }
    char report[256];
    std::snprintf(report, sizeof report,
                  "Items inserted:\t%d\r\nItems updated:\t%d\r\nItems deleted:\t%d\r\n"
                  "Access denied:\t%d\r\n",
                  inserted_, updated_, deleted_, denied_);
    return report;
  }

 private:
  enum class TRunState { Applied, Skipped, Denied };
  using TItemTable = std::unordered_map<TGuid, TPwdItem*, TGuidHash>;

  // The item with the GUID anywhere in the tree (the root included), the first in tree order
  // as a search would find it. One walk over each tree notes the items the source's entries
  // from `from` on name (the items and their parents); the target's table then follows the
  // items the merge creates and deletes. Any other GUID is searched for in the tree.
  void PrepareTables(int32_t from) {
    TPwdBaseChangesLog& slog = source_.ChangesLog();
    named_.reserve(static_cast<size_t>(slog.Count() - from));
    for (int32_t k = from; k < slog.Count(); ++k) {
      const TPwdBaseChangeRec& e = slog.GetItem(k);
      named_.insert(e.ItemGuid);
      named_.insert(e.ParentGuid);
    }
    // A bit per hash bucket of the named GUIDs (about 16 bits per GUID), so that the walks
    // pass most items without a look into the set.
    size_t bits = 1024;
    while (bits < 16 * named_.size()) bits *= 2;
    filter_.assign(bits / 64, 0);
    for (const TGuid& guid : named_) SetFilterBit(guid);
    sourceTable_.reserve(named_.size());
    targetTable_.reserve(named_.size());
    NoteNamed(sourceTable_, source_);
    targetUnique_ = NoteNamed(targetTable_, target_);
  }
  size_t FilterBit(const TGuid& guid) const {
    return TGuidHash()(guid) & (filter_.size() * 64 - 1);
  }
  void SetFilterBit(const TGuid& guid) {
    const size_t bit = FilterBit(guid);
    filter_[bit / 64] |= uint64_t{1} << (bit % 64);
  }
  bool Named(const TGuid& guid) const {
    const size_t bit = FilterBit(guid);
    return (filter_[bit / 64] >> (bit % 64) & 1) != 0 && named_.count(guid) != 0;
  }
  // Returns false when a GUID of interest is taken twice.
  bool NoteNamed(TItemTable& table, TPwdItem& item) {
    bool unique = true;
    if (Named(item.Guid())) unique = table.try_emplace(item.Guid(), &item).second;
    if (item.IsFolder()) {
      for (TPwdItem* child : static_cast<TPwdFolder&>(item).GetItems()->Items())
        unique = NoteNamed(table, *child) && unique;
    }
    return unique;
  }
  TPwdItem* FindTarget(const TGuid& guid) {
    // With GUIDs taken twice (a damaged file) a deletion may uncover another item: search.
    if (!targetUnique_ || !Named(guid)) return target_.FindByGuid(guid, true);
    const auto it = targetTable_.find(guid);
    return it != targetTable_.end() ? it->second : nullptr;
  }
  TPwdItem* FindSource(const TGuid& guid) {
    if (!Named(guid)) return source_.FindByGuid(guid, true);
    const auto it = sourceTable_.find(guid);
    return it != sourceTable_.end() ? it->second : nullptr;
  }
  void TargetCreated(TPwdItem& item) {
    if (Named(item.Guid())) targetTable_[item.Guid()] = &item;
  }
  void TargetDeleted(const TGuid& guid) { targetTable_.erase(guid); }

  // Applies the source transaction starting at s; returns the index after it.
  int32_t ApplyTransaction(int32_t s) {
    TPwdBaseChangesLog& slog = source_.ChangesLog();
    const TGuid transaction = slog.GetItem(s).TransactionGuid;
    int32_t end = s;
    while (end < slog.Count() && slog.GetItem(end).TransactionGuid == transaction) ++end;
    // Present when the target holds the transaction anywhere after the logs' common beginning;
    // otherwise its records go after the last target record from there that is not later than
    // the transaction's first. The target's log lacks what it did not take (skipped deletes,
    // denied runs), so its records do not stand at the source's indexes: a search from index s
    // would miss transactions merged before (and merge them twice) and later changes of the
    // target (and let an older value win).
    if (log_->HasTransactionFrom(transaction, commonEnd_)) return end;
    std::optional<int32_t> insertAt = log_->PositionFor(slog.GetItem(s).Date, commonEnd_);

    for (int32_t runStart = s; runStart < end;) {
      const TGuid itemGuid = slog.GetItem(runStart).ItemGuid;
      int32_t runEnd = runStart;
      while (runEnd < end && slog.GetItem(runEnd).ItemGuid == itemGuid) ++runEnd;
      ApplyRun(runStart, runEnd, insertAt);
      runStart = runEnd;
    }
    return end;
  }

  void ApplyRun(int32_t from, int32_t to, std::optional<int32_t>& insertAt) {
    const TPwdBaseChangeRec& r = source_.ChangesLog().GetItem(from);
    TRunState state = TRunState::Applied;
    TPwdItem* sourceItem = FindSource(r.ItemGuid);
    TPwdItem* targetItem = nullptr;
    bool editing = false;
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
          [[fallthrough]];
        case kActionUpdate:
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
          targetItem = nullptr;
          break;
        default:
          break;
      }
    }

    if (state == TRunState::Applied) {
      for (int32_t k = from; k < to; ++k) {
        const TPwdBaseChangeRec& e = source_.ChangesLog().GetItem(k);
        const std::string oldValue = Str(e.GetOldValue());
        std::string oldToLog = oldValue;
        int32_t fieldIdToLog = e.FieldId;
        if (targetItem != nullptr)
          ApplyEntry(e, *targetItem, sourceItem, insertAt, oldToLog, fieldIdToLog);
        if (logging_)
          LogEntry(e, fieldIdToLog, oldToLog != oldValue ? &oldToLog : nullptr, insertAt);
      }
    }
    // A skipped delete is not logged: the target's log would show the deletion of an item it
    // still has. The next merge meets it again (and skips it again while the reason stands).

    if (targetItem != nullptr && (editing || targetItem->State() == isInserting))
      targetItem->Post();
    if (state == TRunState::Denied) {
      ++denied_;
    } else if (state == TRunState::Applied && targetItem != nullptr) {
      if (r.Action == kActionInsert) ++inserted_;
      if (r.Action == kActionUpdate) ++updated_;
    }
  }

  TRunState InsertItem(const TPwdBaseChangeRec& r, TPwdItem* sourceItem, TPwdItem*& created) {
    bool denied = false;
    TPwdFolder* parent = FindOrCreateParent(r.ParentGuid, denied);
    if (denied) return TRunState::Denied;
    if (parent == nullptr || sourceItem == nullptr) return TRunState::Applied;
    if (!parent->HasRight("I", true)) return TRunState::Denied;
    TPwdItem* item = parent->GetItems()->AddNew(sourceItem->ItemType(), false, &r.ItemGuid);
    item->SetGuid(r.ItemGuid);
    item->SetTransactionGuid(r.TransactionGuid);
    if (!item->IsFolder()) CopySystemField(*item, *sourceItem, kKindCreated);
    item->AssignIcon(*sourceItem);
    TargetCreated(*item);
    created = item;
    return TRunState::Applied;
  }

  TRunState DeleteItem(const TPwdBaseChangeRec& r, TPwdItem* targetItem,
                       const std::optional<int32_t>& insertAt) {
    if (targetItem == nullptr) return TRunState::Skipped;
    if (insertAt && log_->HasItemFrom(r.ItemGuid, *insertAt)) return TRunState::Skipped;
    if (targetItem->IsFolder() && static_cast<TPwdFolder*>(targetItem)->GetItems()->Count() > 0)
      return TRunState::Skipped;
    if (targetItem == &target_) return TRunState::Skipped;
    if (!targetItem->HasRight("D", true)) return TRunState::Denied;
    targetItem->SetTransactionGuid(r.TransactionGuid);
    targetItem->Destroy();
    TargetDeleted(r.ItemGuid);
    ++deleted_;
    return TRunState::Applied;
  }

  bool CheckMergeRight(TPwdItem& targetItem, TPwdItem* sourceItem, int32_t fieldId) {
    if (fieldId == kChangeFieldDefinition || fieldId == kChangeSectionName)
      return targetItem.HasRight("A", true);
    if (fieldId == kChangeAttachment)
      return targetItem.HasRight("L", true) &&
             (sourceItem == nullptr || sourceItem->HasRight("S", true));
    return targetItem.HasRight("U", true);
  }

  // The target folder with the GUID, else one made like the source's (its parents first).
  TPwdFolder* FindOrCreateParent(const TGuid& guid, bool& denied) {
    if (TPwdItem* found = FindTarget(guid)) {
      return found->IsFolder() ? static_cast<TPwdFolder*>(found) : nullptr;
    }
    TPwdItem* sourceItem = FindSource(guid);
    if (sourceItem == nullptr || !sourceItem->IsFolder()) return nullptr;
    if (sourceItem == &source_) return &target_;
    TPwdFolder* sourceParent = sourceItem->GetParent();
    if (sourceParent == nullptr) return nullptr;
    TPwdFolder* parent = FindOrCreateParent(sourceParent->Guid(), denied);
    if (parent == nullptr) return nullptr;
    if (!parent->HasRight("I", true)) {
      denied = true;
      return nullptr;
    }
    auto* folder =
        static_cast<TPwdFolder*>(parent->GetItems()->AddNew(kItemTypeFolder, false, &guid));
    folder->SetGuid(guid);
    folder->Assign(*sourceItem);
    folder->Post();
    TargetCreated(*folder);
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
    if (targetField == nullptr || targetField->DataType() != sourceField->DataType()) return;
    TFieldNoCheck noCheck(*targetField);
    targetField->WriteValue(value.data(), value.size());
  }

  // The first target entry at or after the insertion position for the same value.
  TPwdBaseChangeRec* LaterTargetChange(const TPwdBaseChangeRec& e, int32_t fieldId,
                                       const std::optional<int32_t>& insertAt) {
    if (!insertAt || e.FieldId == kChangeSectionName) return nullptr;
    return log_->FirstChangeFrom(e.ItemGuid, fieldId, e.ObjectGuid, *insertAt);
  }

  // The target's field for a value entry of the source: the field with the GUID of the source
  // record's field of that id (the ids of one field differ between copies when both added a
  // field with the same new id), else the field with the id, else the one with the source
  // field's name.
  static TPwdField* TargetValueField(const TPwdBaseChangeRec& e, TPwdPassword& record,
                                     TPwdItem* sourceItem) {
    TPwdFieldsList* fields = record.GetFields();
    TPwdField* sourceField = nullptr;
    if (sourceItem != nullptr && !sourceItem->IsFolder())
      sourceField = static_cast<TPwdPassword&>(*sourceItem).GetFields()->FindById(e.FieldId);
    if (sourceField != nullptr) {
      if (TPwdField* field = fields->FindByGuid(sourceField->Guid())) return field;
    }
    if (TPwdField* field = fields->FindById(e.FieldId)) return field;
    return sourceField != nullptr ? fields->FindByName(sourceField->Name()) : nullptr;
  }

  void ApplyEntry(const TPwdBaseChangeRec& e, TPwdItem& targetItem, TPwdItem* sourceItem,
                  const std::optional<int32_t>& insertAt, std::string& oldToLog,
                  int32_t& fieldIdToLog) {
    const std::string newValue = Str(e.GetNewValue());
    TPwdField* valueField = nullptr;
    if (e.FieldId >= 0 && !targetItem.IsFolder()) {
      valueField = TargetValueField(e, static_cast<TPwdPassword&>(targetItem), sourceItem);
      if (valueField != nullptr) fieldIdToLog = valueField->Id();
    }
    TPwdBaseChangeRec* later = LaterTargetChange(e, fieldIdToLog, insertAt);
    const bool sameDefinition =
        e.FieldId == kChangeFieldDefinition && Str(e.GetOldValue()) == newValue;
    if (later != nullptr && !sameDefinition) {
      later->SetOldValue(newValue);
      return;
    }
    if (e.FieldId == kChangeIcon) {
      if (sourceItem != nullptr) targetItem.AssignIcon(*sourceItem);
      return;
    }
    if (!targetItem.IsFolder()) {
      auto& record = static_cast<TPwdPassword&>(targetItem);
      if (e.FieldId == kChangeAttachment) {
        ApplyAttachment(e, record, sourceItem, newValue);
      } else {
        if (valueField != nullptr) ApplyRecordValue(*valueField, newValue, oldToLog);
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
    } else if (e.FieldId == kChangeSectionName && sourceItem != nullptr && sourceItem->IsFolder()) {
      ApplySectionName(e, folder, static_cast<TPwdFolder&>(*sourceItem));
    }
  }

  // A folder that inherits its field list gets its own, a copy of the source folder's.
  static void EnsureOwnFields(TPwdFolder& folder, TPwdFolder& source) {
    if (!folder.HasOwnFields() && source.GetFields() != nullptr) {
      folder.CreateOwnFields(0);
      folder.OwnFields()->Assign(*source.GetFields());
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

  static void ApplyRecordValue(TPwdField& field, const std::string& newValue,
                               std::string& oldToLog) {
    std::string before;
    {
      TFieldBypass bypass(field);
      before = field.GetTransferText(field.DataType());
    }
    try {
      field.SetAsText(newValue);
    } catch (const EConvertError&) {
      return;  // a value this field rejects is left out
    }
    if (before != newValue) oldToLog = before;
  }

  void ApplyFieldDefinition(const TPwdBaseChangeRec& e, TPwdFolder& folder, TPwdFolder& source,
                            bool laterChange) {
    const std::string newValue = Str(e.GetNewValue());
    const std::string oldValue = Str(e.GetOldValue());
    EnsureOwnFields(folder, source);
    TPwdFieldsList* fields = folder.GetFields();
    TPwdField* sourceField = source.GetFields()->FindByGuid(e.ObjectGuid);
    if (sourceField == nullptr && !newValue.empty()) return;
    TPwdField* field = fields->FindByGuid(e.ObjectGuid);
    if (field == nullptr && oldValue.empty() && sourceField != nullptr) {
      field = fields->AddNew(sourceField->Name(), sourceField->DataType(), sourceField->Id(),
                             sourceField->Kind());
    }
    if (field == nullptr) return;
    if (newValue.empty()) {
      fields->Delete(field->Index());
      return;
    }
    if (laterChange && oldValue == newValue) {
      field->SetOrder(sourceField->Order());
      field->SetColumnIndex(sourceField->ColumnIndex());
      field->SetGroup(sourceField->GetGroup());
      return;
    }
    field->Assign(*sourceField);
    // Both copies may have given a new field the same id: values are found by id, so the
    // source's field takes a new one here rather than share it with another field.
    for (const auto& other : fields->Fields()) {
      if (other.get() != field && other->Id() == field->Id()) {
        field->AssignNewId();
        break;
      }
    }
  }

  // An empty old name adds the new one as a section; otherwise the section of the old name
  // (when there is one) is renamed, or deleted for an empty new name.
  void ApplySectionName(const TPwdBaseChangeRec& e, TPwdFolder& folder, TPwdFolder& source) {
    const std::string newValue = Str(e.GetNewValue());
    const std::string oldValue = Str(e.GetOldValue());
    EnsureOwnFields(folder, source);
    TPwdFieldsList* fields = folder.GetFields();
    if (oldValue.empty()) {
      fields->SetGroupName(static_cast<int32_t>(fields->GroupNames().size()), newValue);
    } else {
      const std::vector<std::string>& names = fields->GroupNames();
      for (size_t k = 0; k < names.size(); ++k) {
        if (names[k] == oldValue) {
          fields->SetGroupName(static_cast<int32_t>(k), newValue);
          break;
        }
      }
    }
    target_.SetModified(true);
  }

  // A copy of the entry (its values kept in their protected form) with the target's field id
  // and, when given, another old value.
  void LogEntry(const TPwdBaseChangeRec& e, int32_t fieldId, const std::string* oldToLog,
                std::optional<int32_t>& insertAt) {
    auto copy = std::make_unique<TPwdBaseChangeRec>(e);
    copy->Stripe = 0;
    copy->FieldId = fieldId;
    if (oldToLog != nullptr) copy->SetOldValue(*oldToLog);
    if (!insertAt) {
      log_->Insert(log_->Count(), std::move(copy));
      return;
    }
    log_->Insert(*insertAt, std::move(copy));
    ++*insertAt;
  }

  TPwdBase& target_;
  TPwdBase& source_;
  TMergeLogIndex* log_ = nullptr;               // the target's log while the merge runs
  int32_t commonEnd_ = 0;                       // where the two logs part
  bool logging_ = false;                        // the target logged changes before the merge
  std::unordered_set<TGuid, TGuidHash> named_;  // items and parents the source's entries name
  std::vector<uint64_t> filter_;
  TItemTable targetTable_;
  bool targetUnique_ = true;
  TItemTable sourceTable_;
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
