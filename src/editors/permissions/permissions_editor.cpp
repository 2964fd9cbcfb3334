/*
 * Keeps a working copy of an item's permission entries and writes it to an item only in
 * ApplyPermissions. Rows and entries run in parallel, with one index for both. The boxes are a
 * buffer for one entry: selected_ is the chosen row, while current_ is the entry the buffer will
 * be stored into, or -1 when its contents are to be dropped. Edits therefore reach the entries on
 * a change of selection, an Add or Accept, and Accept has to come before ApplyPermissions.
 */
#include "editors/permissions/permissions_editor.h"

#include <algorithm>

#include "database/file/pwd_base.h"
#include "database/items/pwd_folder.h"
#include "database/items/pwd_item.h"
#include "database/items/pwd_items_list.h"
#include "database/users/pwd_users.h"

namespace pelorin::editors {

namespace {

// Compares by position, so the same entries in another order count as different.
bool SameEntries(const TPwdPermissionsList& a, const TPwdPermissionsList& b) {
  if (a.Count() != b.Count()) return false;
  for (int32_t i = 0; i < a.Count(); ++i) {
    const TPwdPermission* x = a.GetItem(i);
    const TPwdPermission* y = b.GetItem(i);
    if (x->Guid() != y->Guid() || x->Rights() != y->Rights() ||
        x->DeniedRights() != y->DeniedRights()) {
      return false;
    }
  }
  return true;
}

}  // namespace

PermissionsEditor::PermissionsEditor(TPwdItem& item, bool read_only) : item_(&item) {
  reset_enabled_ = !read_only && item.IsFolder();
  inherit_enabled_ = !read_only;
  // The effective list may be absent; the editor then starts with no entries and no selection.
  if (const TPwdPermissionsList* effective = item.GetEffectivePermissions()) {
    entries_.Assign(*effective);
  }
  inherit_ = item.InheritsPermissions();
  FillRows();
  ShowEntryRights();
}

void PermissionsEditor::FillRows() {
  rows_.clear();
  const TPwdBase* base = item_->GetBase();
  for (int32_t i = 0; i < entries_.Count(); ++i) {
    const TPwdBaseUser* user =
        base != nullptr ? base->Users().FindByGuid(entries_.GetItem(i)->Guid()) : nullptr;
    // An entry whose user is not found still gets a row, which keeps row and entry indexes equal.
    rows_.push_back(user != nullptr ? PermissionRow{user->Name(), user->Kind()}
                                    : PermissionRow{kUnknownPermissionUser, 0});
  }
  selected_ = rows_.empty() ? -1 : 0;
}

void PermissionsEditor::StoreEntryRights() {
  // Inherited or read-only entries are never written from the boxes, and neither is anything while
  // current_ is -1.
  if (!BoxesEditable() || current_ < 0 || current_ >= entries_.Count()) return;
  BoxesToEntryRights(boxes_, *entries_.GetItem(current_));
}

void PermissionsEditor::ShowEntryRights() {
  // Must come first, since boxes_ is overwritten below. Going from row 0 to row 2, this stores the
  // boxes into entry 0 while selected_ is already 2.
  StoreEntryRights();
  const TPwdPermission* entry =
      selected_ >= 0 && selected_ < entries_.Count() ? entries_.GetItem(selected_) : nullptr;
  boxes_ = EntryRightsToBoxes(entry, BoxesEditable());
  current_ = entry != nullptr ? selected_ : -1;
}

void PermissionsEditor::SetAllow(size_t row, bool checked) {
  if (row < kItemRightRows && boxes_.allow[row].enabled) boxes_.allow[row].checked = checked;
}

void PermissionsEditor::SetDeny(size_t row, bool checked) {
  if (row < kItemRightRows && boxes_.deny[row].enabled) boxes_.deny[row].checked = checked;
}

void PermissionsEditor::Select(int32_t row) {
  selected_ = row >= 0 && row < static_cast<int32_t>(rows_.size()) ? row : -1;
  ShowEntryRights();
}

void PermissionsEditor::SetInherit(bool checked) {
  if (!inherit_enabled_) return;
  // Unchecking makes the boxes editable while boxes_ still holds disabled ones. If they were
  // stored, the entry would lose its denied row letters, because a disabled Deny box gives back
  // none.
  current_ = -1;
  inherit_ = checked;
  if (checked) {
    // An item without a parent ends up with an empty list. On unchecking, this block is skipped
    // and the inherited copy stays as the starting point.
    entries_.Clear();
    const TPwdFolder* parent = item_->GetParent();
    const TPwdPermissionsList* inherited =
        parent != nullptr ? parent->GetEffectivePermissions() : nullptr;
    if (inherited != nullptr) entries_.Assign(*inherited);
    FillRows();
  }
  ShowEntryRights();
}

void PermissionsEditor::SetResetChildren(bool checked) {
  if (!reset_enabled_) return;
  reset_children_ = checked;
  current_ = -1;
  ShowEntryRights();
}

std::vector<TPwdBaseUser*> PermissionsEditor::SelectableUsers() const {
  std::vector<TPwdBaseUser*> users;
  const TPwdBase* base = item_->GetBase();
  if (base == nullptr) return users;
  for (TPwdBaseUser* user : base->Users().Items()) {
    bool listed = false;
    for (int32_t i = 0; i < entries_.Count() && !listed; ++i) {
      listed = entries_.GetItem(i)->Guid() == user->Guid();
    }
    if (!listed) users.push_back(user);
  }
  return users;
}

void PermissionsEditor::Add(const std::vector<TPwdBaseUser*>& users) {
  if (!AddEnabled() || users.empty()) return;
  for (const TPwdBaseUser* user : users) {
    entries_.AddNew(user->Guid(), user->GetRights(), "");
    rows_.push_back({user->Name(), user->Kind()});
  }
  selected_ = static_cast<int32_t>(rows_.size()) - 1;
  // current_ still names the entry shown before, so its edits are stored before the new last entry
  // is loaded.
  ShowEntryRights();
}

void PermissionsEditor::Remove() {
  if (!RemoveEnabled()) return;
  // Without this, the removed entry's boxes would be stored into the entry that moves up to its
  // index.
  current_ = -1;
  entries_.Delete(selected_);
  rows_.erase(rows_.begin() + selected_);
  // Removing row 2 of three gives min(2, 1) = 1; removing the only row gives min(0, -1) = -1, no
  // selection.
  selected_ = std::min(selected_, static_cast<int32_t>(rows_.size()) - 1);
  ShowEntryRights();
}

bool ResetChildPermissions(TPwdItemsList& items) {
  bool changed = false;
  for (TPwdItem* item : items.Items()) {
    if (!item->InheritsPermissions()) {
      item->SetInheritPermissions(true);
      changed = true;
    }
    if (item->IsFolder()) {
      if (TPwdItemsList* children = static_cast<TPwdFolder*>(item)->GetItems()) {
        // The recursive call stands before `||`, so short-circuiting cannot skip a subfolder once
        // something has changed.
        changed = ResetChildPermissions(*children) || changed;
      }
    }
  }
  return changed;
}

void ApplyPermissions(const PermissionsEditor& editor, TPwdItem& item) {
  // A change of the inheritance or of a child is a change of the database too, so that the
  // caller's save (made only when the database is modified) keeps it.
  bool changed = item.InheritsPermissions() != editor.Inherit();
  item.SetInheritPermissions(editor.Inherit());
  if (TPwdPermissionsList* own = item.Permissions()) {
    // The comparison has to precede Assign, after which the old entries are gone.
    changed = changed || !SameEntries(editor.Entries(), *own);
    own->Assign(editor.Entries());
  }
  if (editor.ResetChildren() && item.IsFolder()) {
    if (TPwdItemsList* children = static_cast<TPwdFolder&>(item).GetItems()) {
      changed = ResetChildPermissions(*children) || changed;
    }
  }
  TPwdBase* base = item.GetBase();
  if (changed && base != nullptr && !base->Modified()) base->SetModified(true);
}

}  // namespace pelorin::editors
