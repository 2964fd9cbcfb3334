/*
 * Keeps a folder's name, children, optional field list and sort settings consistent while it is
 * edited, copied, streamed and deleted. Interactive renames go through SetName, which checks and
 * logs, while loading calls Renamed directly; both end in Renamed, so the owner list's name counts
 * stay right. Field lookups climb the parents until a folder with its own list is found. Saving
 * and loading walk the tree recursively through the child list and must keep the same order of
 * values.
 */
#include "database/items/pwd_folder.h"

#include <algorithm>
#include <array>
#include <vector>

#include "crypto/exception.h"
#include "database/engine_callbacks.h"
#include "database/file/pwd_base.h"
#include "database/items/fields.h"
#include "database/items/pwd_items_list.h"
#include "database/streams/crypt_stream.h"
#include "platform/system/guid.h"
#include "platform/text_time/text.h"

namespace pelorin {

namespace {}  // namespace

TPwdFolder::TPwdFolder(TPwdItemsList* owner)
    : TPwdFolder(owner, owner != nullptr ? owner->Base() : nullptr) {}

// The children's database is passed separately because the root has no owner list to take it from.
TPwdFolder::TPwdFolder(TPwdItemsList* owner, TPwdBase* itemsBase)
    : TPwdItem(owner, kItemTypeFolder), items_(itemsBase, this, false) {}

TPwdFolder::~TPwdFolder() {
  // Children first: their records still see this folder's field list while they go.
  FreeChildren();
}

void TPwdFolder::FreeChildren() noexcept { items_.FreeItems(); }

void TPwdFolder::ReleaseOwnFields() noexcept { fields_.reset(); }

bool TPwdFolder::IsDatabaseRoot() const {
  // The database returns itself from GetBase, so only the root matches. A folder without an owner
  // gets null here and is not taken for a root.
  return static_cast<const TPwdItem*>(GetBase()) == static_cast<const TPwdItem*>(this);
}

void TPwdFolder::BeforeDestroy() {
  if (State() != isFreeing) {
    // The right is checked before any child is touched, so a refusal leaves the whole subtree in
    // place. Destroy checks it again for the folder itself.
    CheckRight("D");
    if (Owner() != nullptr && !BaseUpdating()) {
      EnsureTransaction();
    }
  }
  // Each child is deleted (checked, logged, copied for undo) before the folder itself.
  items_.Clear();
}

// ---------------------------------------------------------------------------------------------
// Field lists

TPwdFieldsList* TPwdFolder::GetFields() const {
  for (const TPwdFolder* f = this; f != nullptr; f = f->GetParent()) {
    // The search starts at this folder, so an own list hides the ancestors' lists even when it is
    // empty.
    if (f->fields_ != nullptr) return f->fields_.get();
  }
  return nullptr;
}

void TPwdFolder::CreateOwnFields(uint8_t mode) {
  if (fields_ == nullptr && FieldsStore() == nullptr) {
    // With the deleter's default, the folder owns this list and frees it; a list taken from the
    // store below is marked as not owned and is only let go.
    fields_.reset(new TPwdFieldsList(this));
  } else {
    // The list kept before, or the store, is emptied to what a new list holds.
    if (fields_ == nullptr) fields_ = {FieldsStore(), TPartDeleter<TPwdFieldsList>{false}};
    fields_->Clear();
    fields_->groupNames_.clear();
  }
  if (mode == 1) {
    fields_->SetDefaultGroups();
    // Every default field gets its own GUID, all drawn from the generator at once: the list is
    // made for every database, also for one whose file replaces it right away.
    std::array<TGuid, kDefaultFields.size()> guids;
    NewGuids(guids);
    for (size_t i = 0; i < kDefaultFields.size(); ++i) {
      const TDbFieldDescRec& row = kDefaultFields[i];
      TPwdField* field =
          fields_->AddNew(EngineText(row.Name), row.DataType, row.Id, row.Kind, &guids[i]);
      field->SetWidth(row.Width);
      field->LoadSystemDescription();
      field->order_ = row.Order;
      field->SetGroup(row.Group);
    }
  } else if (mode == 2) {
    // The parent is asked, not this folder: GetFields here would find the own list that was just
    // emptied.
    const TPwdFolder* parent = GetParent();
    if (const TPwdFieldsList* inherited = parent != nullptr ? parent->GetFields() : nullptr) {
      fields_->Assign(*inherited);
    }
    // The copies' ids are negative and distinct from every other id.
    for (const auto& field : fields_->fields_) {
      // For example, id 0 becomes -2 and id 5 becomes -7. No id from 0 up can become -1, which the
      // sort settings use for none.
      field->id_ = -field->id_ - 2;
    }
  }
}

bool TPwdFolder::DropOwnFieldsIfSame() {
  const TPwdFolder* parent = GetParent();
  // Without an own list there is nothing to drop, and without a parent there is nothing to
  // inherit.
  if (fields_ == nullptr || parent == nullptr) return false;
  const TPwdFieldsList* inherited = parent->GetFields();
  if (inherited == nullptr || !fields_->SameLayout(*inherited)) return false;
  fields_.reset();
  return true;
}

// ---------------------------------------------------------------------------------------------
// Names and paths

void TPwdFolder::SetName(const std::string& value) {
  // An unchanged name returns before the checks, so it needs no edit state and leaves no change
  // record.
  if (value == name_) {
    return;
  }
  if (Owner() != nullptr && !BaseUpdating()) {
    CheckModifyRight();
    // This folder is not one of them: its name is another one.
    if (Owner()->FoldersNamed(value) != 0) {
      throw Exception(FormatText(kDuplicateFolderName, {value}));
    }
  }
  // The change is recorded while name_ still holds the old name; Renamed overwrites it.
  AddChange(kActionUpdate, kChangeFolderName, name_, value, nullptr);
  Renamed(value);
  MarkModified();
  EnsureTransaction();
}

void TPwdFolder::Renamed(std::string name) {
  // The list is told both names before the old one is lost, as FoldersNamed relies on its counts.
  if (Owner() != nullptr) Owner()->FolderRenamed(name_, name);
  name_ = std::move(name);
}

std::string TPwdFolder::MakeUniqueName(const std::string& name) const {
  std::string result = name;
  if (Owner() == nullptr) {
    return result;
  }
  // The folders of that name other than this one.
  const auto others = [this](const std::string& candidate) {
    // The count includes this folder when the candidate is its present name, so one is taken off;
    // otherwise a folder would clash with itself.
    return Owner()->FoldersNamed(candidate) - (candidate == name_ ? 1 : 0);
  };
  // The number is always added to the original name: with "Mail" and "Mail (2)" taken by others,
  // the result is "Mail (3)", not "Mail (2) (2)".
  for (int n = 2; others(result) != 0; ++n) result = name + " (" + std::to_string(n) + ")";
  return result;
}

std::string TPwdFolder::GetPath() const {
  std::vector<const TPwdFolder*> chain;
  // The walk stops at the folder without a parent, so the root's name stays out; the chain runs
  // innermost first and is reversed below.
  for (const TPwdFolder* f = this; f->GetParent() != nullptr; f = f->GetParent()) {
    chain.push_back(f);
  }
  std::string path;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (!path.empty()) path += '\\';
    path += (*it)->name_;
  }
  return path;
}

TPwdItem* TPwdFolder::FindByGuid(const TGuid& guid, bool recursive) {
  if (Guid() == guid) {
    return this;
  }
  for (TPwdItem* item : items_.Items()) {
    if (recursive && item->IsFolder()) {
      // The recursive call compares the child folder's own GUID first, so that comparison is not
      // repeated here. Without recursion, child folders are compared like records.
      if (TPwdItem* found = static_cast<TPwdFolder*>(item)->FindByGuid(guid, true)) {
        return found;
      }
    } else if (item->Guid() == guid) {
      return item;
    }
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Copying and logging

void TPwdFolder::Assign(TPwdItem& source) {
  // The base part runs first, so its edit-state and rights check comes before the name or fields
  // change. A source that is a record gives only its tag and icon.
  TPwdItem::Assign(source);
  if (!source.IsFolder()) {
    return;
  }
  auto& from = static_cast<TPwdFolder&>(source);
  const bool heldForUndo = Owner() != nullptr && Owner()->IsUndoList();
  // A copy held for undo keeps the exact name; a suffix such as " (2)" would come back with the
  // folder when it is restored.
  SetName(heldForUndo ? from.name_ : MakeUniqueName(from.name_));
  // A source that inherits its fields leaves this folder's own list, if it has one, as it was.
  if (from.fields_ != nullptr) {
    CreateOwnFields(0);
    fields_->Assign(*from.fields_);
  }
}

void TPwdFolder::LogChange(uint8_t action) {
  TPwdItem::LogChange(action);
  if (IsChangeLogged()) {
    if (action == kActionInsert) {
      // An insertion is logged as a change from empty to the name, a deletion as the reverse. Post
      // leaves the inserting state before calling this, since inserting items are not logged.
      AddChange(action, kChangeFolderName, "", name_, nullptr);
    } else {
      AddChange(action, kChangeFolderName, name_, "", nullptr);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Stream layout

void TPwdFolder::SaveToStream(TCryptStream& stream) {
  // The root's name and field list are rows of the database body; it writes only its sort
  // settings and its items.
  if (!IsDatabaseRoot()) {
    TPwdItem::SaveToStream(stream);
    stream.WriteString(name_, false);
    const uint8_t ownFields = fields_ != nullptr ? 1 : 0;
    // This byte tells LoadFromStream whether a field list follows.
    stream.WriteValue<uint8_t>(ownFields, true);
    if (fields_ != nullptr) {
      fields_->SaveToStream(stream);
    }
  }
  // A column of -1 is written as the largest 32-bit value and turns back into -1 when cast on
  // loading.
  stream.WriteValue<uint32_t>(static_cast<uint32_t>(sortColumn_), false);
  stream.WriteValue<uint8_t>(sortDescending_ ? 1 : 0, false);
  items_.SaveToStream(stream);
}

void TPwdFolder::ReadSortSettings(TCryptStream& stream) {
  const TPwdBase* base = GetBase();
  // Without a database the stream is taken to have the current layout.
  const uint16_t version = base != nullptr ? base->Version() : kPwdBaseVersion;
  if (version >= 22000) {
    sortColumn_ = static_cast<int32_t>(stream.ReadValue<uint32_t>(false));
    sortDescending_ = stream.ReadValue<uint8_t>(false) != 0;
  }
  // The settings are discarded only after reading, because their bytes must be consumed for the
  // children to start at the right position.
  if (base == nullptr || (base->Options() & kOptionRememberSortOrder) == 0) {
    sortColumn_ = -1;
    sortDescending_ = false;
  }
}

void TPwdFolder::LoadFromStream(TCryptStream& stream) {
  if (!IsDatabaseRoot()) {
    TPwdItem::LoadFromStream(stream);
    // Renamed skips the duplicate check and the change log but still updates the owner's name
    // counts.
    Renamed(stream.ReadString(false));
    const TPwdBase* base = GetBase();
    const uint16_t major = base != nullptr ? base->VersionMajor() : kPwdBaseVersionMajor;
    // The version test must come first: below 200 the flag byte is not in the stream, and reading
    // it would shift everything after it.
    if (major >= 200 && stream.ReadValue<uint8_t>(true) == 1) {
      CreateOwnFields(0);
      fields_->LoadFromStream(stream);
    }
  }
  ReadSortSettings(stream);
  // Children load last, when the folder's own field list is already in place for the records below
  // it.
  items_.LoadFromStream(stream);
}

}  // namespace pelorin
