#include "reports/import/import_records.h"

#include <algorithm>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "database/file/pwd_base.h"
#include "database/items/field_value_format.h"
#include "database/items/fields.h"
#include "database/items/pwd_folder.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"
#include "platform/text_time/date_time.h"
#include "platform/text_time/text.h"
#include "reports/import/import_line_split.h"
#include "reports/import/import_table.h"

namespace pelorin {

namespace {

// The parts of a folder row's path, without empty ones.
std::vector<std::string> PathParts(std::string_view path) {
  std::vector<std::string> parts;
  TImportLineSplitter splitter(path, "\\", TImportEscapes::kNone);
  std::string part;
  while (!splitter.Done()) {
    splitter.Next(part);
    if (!TrimAscii(part).empty()) parts.push_back(part);
  }
  return parts;
}

TPwdFolder* FindChildFolder(TPwdFolder& parent, std::string_view name) {
  for (TPwdItem* item : parent.GetItems()->Items()) {
    if (item->IsFolder() && AnsiSameText(static_cast<TPwdFolder*>(item)->Name(), name)) {
      return static_cast<TPwdFolder*>(item);
    }
  }
  return nullptr;
}

// The subfolders of the folders the import looks into, found as FindChildFolder finds them (the
// first of the names AnsiSameText finds equal) through their sort keys, each folder's items read
// once: a file of many folder lines under one folder is not searched through that folder's
// items once per line. Where the locale's rules are not available, FindChildFolder searches.
class ChildFolders {
 public:
  TPwdFolder* Find(TPwdFolder& parent, std::string_view name) {
    Children* children = Of(parent);
    if (children == nullptr || !KeyOf(name)) return FindChildFolder(parent, name);
    const auto it = children->find(key_);
    return it == children->end() ? nullptr : it->second;
  }
  // The import made `child` in `parent`, named `name`.
  void Added(TPwdFolder& parent, TPwdFolder& child, std::string_view name) {
    const auto known = known_.find(&parent);
    if (known != known_.end() && KeyOf(name)) known->second.try_emplace(key_, &child);
  }

 private:
  using Children = std::unordered_map<std::string, TPwdFolder*>;

  // The parent's subfolders by key, read on first use; nullptr without keys.
  Children* Of(TPwdFolder& parent) {
    if (!usable_) return nullptr;
    const auto [it, made] = known_.try_emplace(&parent);
    if (!made) return &it->second;
    for (TPwdItem* item : parent.GetItems()->Items()) {
      if (!item->IsFolder()) continue;
      auto* folder = static_cast<TPwdFolder*>(item);
      if (!KeyOf(folder->Name())) return nullptr;
      it->second.try_emplace(key_, folder);  // the first of equal names stays
    }
    return &it->second;
  }

  // The name's sort key into key_; false (and no more keys) when there are none.
  bool KeyOf(std::string_view name) {
    if (usable_ && !AnsiTextSortKey(name, sort_key_)) {
      usable_ = false;
      known_.clear();
    }
    if (!usable_) return false;
    key_.assign(sort_key_.begin(), sort_key_.end());
    return true;
  }

  std::unordered_map<const TPwdFolder*, Children> known_;
  WipingString sort_key_;
  std::string key_;
  bool usable_ = true;
};

// Whether a row sets any value: a column with a field and a non-empty cell.
bool RowHasValues(const TImportTable& table, int32_t row,
                  const std::vector<std::string>& column_fields) {
  for (size_t column = 0; column < column_fields.size(); ++column) {
    if (!column_fields[column].empty() && !table.Cell(row, static_cast<int32_t>(column)).empty()) {
      return true;
    }
  }
  return false;
}

// The check before anything changes: the folders that would get new items, existing or planned
// (a planned folder counts as its nearest existing ancestor, whose permissions it inherits).
class ImportPlan {
 public:
  ImportPlan(TPwdFolder& target, const TImportTable& table,
             const std::vector<std::string>& column_fields, int32_t first_row,
             ChildFolders& folders)
      : target_(target), folders_(folders) {
    Node* current = &root_;
    for (int32_t row = first_row; row < table.RowCount(); ++row) {
      switch (table.RowKind(row)) {
        case TImportRowKind::kFolder:
          current = &root_;
          for (const std::string& part : PathParts(table.FolderPath(row))) {
            current = &current->Child(part, folders_);
            Inserts(*current->parent);
          }
          break;
        case TImportRowKind::kData:
          if (RowHasValues(table, row, column_fields)) Inserts(*current);
          break;
        case TImportRowKind::kNotData:
          break;
      }
    }
  }

 private:
  struct Node {
    TPwdFolder* existing = nullptr;
    Node* parent = nullptr;
    std::unordered_map<std::string, std::unique_ptr<Node>> children;  // by folded name

    Node& Child(const std::string& name, ChildFolders& folders) {
      std::unique_ptr<Node>& child = children[AnsiLowerCase(name)];
      if (child == nullptr) {
        child = std::make_unique<Node>();
        child->parent = this;
        TPwdFolder* folder = existing != nullptr ? folders.Find(*existing, name) : nullptr;
        child->existing = folder;
      }
      return *child;
    }
  };

  // Something is added to the folder of `node`: "I" there, or on its nearest existing ancestor.
  void Inserts(Node& node) {
    Node* n = &node;
    while (n->existing == nullptr) n = n->parent;
    if (checked_.emplace(n->existing, true).second) n->existing->CheckRight("I");
  }

  TPwdFolder& target_;
  ChildFolders& folders_;
  Node root_{&target_, nullptr, {}};
  std::unordered_map<TPwdFolder*, bool> checked_;
};

// "Modified by": the logged-on user's GUID as 16 raw bytes, then the logon's name.
void StampRecord(TPwdFieldsList& fields, TPwdBase& base, TDateTime now) {
  for (uint8_t kind : {kKindCreated, kKindModified}) {
    if (TPwdField* field = fields.FindByKind(kind)) field->SetAsDateTime(now);
  }
  if (TPwdField* by = fields.FindByKind(kKindModifiedBy)) {
    TGuid user;
    base.GetUserGuid(user);
    std::string mark(reinterpret_cast<const char*>(user.bytes.data()), user.bytes.size());
    mark += base.LoginName();
    by->WriteValue(mark.data(), mark.size());
  }
}

// The new items in insert state, in the order they were made; cancelled from the last on
// unless they were posted.
class PendingItems {
 public:
  explicit PendingItems(TPwdBase* base) : base_(base) {
    if (base_ != nullptr) was_modified_ = base_->Modified();
  }
  ~PendingItems() {
    if (posted_) return;
    for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
      try {
        (*it)->Cancel();
      } catch (...) {
        // Cancelling a new item checks nothing; there is nothing more to undo.
      }
    }
    if (base_ != nullptr) base_->SetModified(was_modified_);
  }
  PendingItems(const PendingItems&) = delete;
  PendingItems& operator=(const PendingItems&) = delete;

  void Add(TPwdItem* item) { items_.push_back(item); }
  void PostAll() {
    for (TPwdItem* item : items_) item->Post();
    posted_ = true;
    // Rows that made nothing leave the database as it was.
    if (items_.empty() && base_ != nullptr) base_->SetModified(was_modified_);
  }

 private:
  TPwdBase* base_;
  bool was_modified_ = false;
  bool posted_ = false;
  std::vector<TPwdItem*> items_;
};

}  // namespace

TImportCounts ImportTableRows(TPwdFolder& target, const TImportTable& table,
                              const std::vector<std::string>& column_fields, int32_t start_line) {
  const int32_t first_row = std::max<int32_t>(start_line, 1) - 1;
  ChildFolders folders;
  const ImportPlan plan(target, table, column_fields, first_row, folders);
  TPwdBase* base = target.GetBase();
  const TDateTime now = Now();
  TImportCounts counts;
  PendingItems pending(base);
  TPwdFolder* current = &target;
  // The fields of each column, per field list (folders of the import may have their own).
  const TPwdFieldsList* mapped_list = nullptr;
  std::vector<TPwdField*> column_field;
  const int32_t rows = table.RowCount() - first_row;
  if (base != nullptr && rows > 0) base->Progress().BeginProgress(rows, kImportProgressCaption);
  struct ProgressEnd {
    TPwdBase* base;
    ~ProgressEnd() {
      if (base != nullptr) base->Progress().EndProgress();
    }
  } progress_end{rows > 0 ? base : nullptr};
  for (int32_t row = first_row; row < table.RowCount(); ++row) {
    if (base != nullptr) base->Progress().DoProgress(row - first_row);
    const TImportRowKind kind = table.RowKind(row);
    if (kind == TImportRowKind::kNotData) continue;
    if (kind == TImportRowKind::kFolder) {
      current = &target;
      for (const std::string& part : PathParts(table.FolderPath(row))) {
        TPwdFolder* child = folders.Find(*current, part);
        if (child == nullptr) {
          child = static_cast<TPwdFolder*>(
              current->GetItems()->AddNew(kItemTypeFolder, false, nullptr));
          pending.Add(child);
          child->SetName(part);
          folders.Added(*current, *child, part);
          ++counts.folders;
        }
        current = child;
      }
      continue;
    }
    if (!RowHasValues(table, row, column_fields)) continue;
    auto* record =
        static_cast<TPwdPassword*>(current->GetItems()->AddNew(kItemTypeRecord, false, nullptr));
    record->LayoutValues(TLayoutMode::Keep);
    TPwdFieldsList* fields = record->GetFields();
    if (fields != mapped_list) {
      mapped_list = fields;
      column_field.assign(column_fields.size(), nullptr);
      for (size_t c = 0; c < column_fields.size(); ++c) {
        if (!column_fields[c].empty()) column_field[c] = fields->FindByName(column_fields[c]);
      }
    }
    bool any = false;
    for (size_t c = 0; c < column_field.size(); ++c) {
      const std::string_view cell = table.Cell(row, static_cast<int32_t>(c));
      if (column_field[c] == nullptr || cell.empty()) continue;
      try {
        column_field[c]->SetAsText(cell);
        any = true;
      } catch (const EConvertError&) {
        // A text the field's type cannot take is left out.
      }
    }
    if (!any) {
      record->Cancel();
      continue;
    }
    if (base != nullptr) StampRecord(*fields, *base, now);
    pending.Add(record);
    ++counts.records;
  }
  pending.PostAll();
  return counts;
}

}  // namespace pelorin
