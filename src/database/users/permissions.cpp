/*
 * Guards changes of permission entries and decides which list governs an item. Edits of entries
 * and lists pass through CheckAdmin, which asks the base for right "A" and lets a list without a
 * base through; MirrorUsers alone skips it. An item holds its own list or none, and without one
 * the nearest ancestor's list applies. Giving up inheritance starts from a copy of that list, so
 * the same entries apply until someone edits them.
 */
#include "database/users/permissions.h"

#include <string>

#include "crypto/exception.h"
#include "database/file/pwd_base.h"
#include "database/items/pwd_folder.h"
#include "database/streams/crypt_stream.h"
#include "database/users/pwd_users.h"

namespace pelorin {

void TPwdPermission::SetRights(const std::string& letters) {
  if (owner_ != nullptr) owner_->CheckAdmin();
  rights_ = letters;
}

void TPwdPermission::SetDeniedRights(const std::string& letters) {
  if (owner_ != nullptr) owner_->CheckAdmin();
  deniedRights_ = letters;
}

TPwdPermissionsList::~TPwdPermissionsList() = default;

TPwdPermission* TPwdPermissionsList::GetItem(int32_t index) const {
  if (index < 0 || index >= Count()) {
    throw Exception("List index out of bounds (" + std::to_string(index) + ")");
  }
  return entries_[static_cast<size_t>(index)].get();
}

void TPwdPermissionsList::CheckAdmin() const {
  if (base_ != nullptr) base_->CheckRight("A");
}

TPwdPermission* TPwdPermissionsList::AddNew(const TGuid& guid, const std::string& rights,
                                            const std::string& deniedRights) {
  CheckAdmin();
  auto entry = std::make_unique<TPwdPermission>(this);
  entry->guid_ = guid;
  entry->rights_ = rights;
  entry->deniedRights_ = deniedRights;
  entries_.push_back(std::move(entry));
  return entries_.back().get();
}

void TPwdPermissionsList::Assign(const TPwdPermissionsList& source) {
  CheckAdmin();
  // Has to stop here, since clearing entries_ would empty the source as well.
  if (&source == this) return;
  entries_.clear();
  for (const auto& entry : source.entries_) {
    AddNew(entry->guid_, entry->rights_, entry->deniedRights_);
  }
}

void TPwdPermissionsList::Clear() {
  CheckAdmin();
  entries_.clear();
}

void TPwdPermissionsList::Delete(int32_t index) {
  CheckAdmin();
  // Called for its bounds check; erasing outside the vector would be undefined.
  GetItem(index);
  entries_.erase(entries_.begin() + index);
}

// Builds the entries directly, because AddNew would check right "A" for each one. Pointers to
// earlier entries are invalid afterwards.
void TPwdPermissionsList::MirrorUsers(const TPwdBaseUsersList& users) {
  entries_.clear();
  for (const TPwdBaseUser* user : users.Items()) {
    auto entry = std::make_unique<TPwdPermission>(this);
    entry->guid_ = user->Guid();
    entry->rights_ = user->Rights();
    entries_.push_back(std::move(entry));
  }
}

void TPwdPermissionsList::LoadFromStream(TCryptStream& stream) {
  // Clear and AddNew check right "A" here too. A read that throws leaves the entries read so far
  // in the list.
  Clear();
  const uint32_t count = stream.ReadValue<uint32_t>(false);
  for (uint32_t i = 0; i < count; ++i) {
    TGuid guid;
    stream.ReadData(guid.bytes.data(), static_cast<int32_t>(guid.bytes.size()), false);
    std::string rights = stream.ReadString(false);
    std::string denied = stream.ReadString(false);
    AddNew(guid, rights, denied);
  }
}

void TPwdPermissionsList::SaveToStream(TCryptStream& stream) const {
  stream.WriteValue<uint32_t>(static_cast<uint32_t>(entries_.size()), false);
  for (const auto& entry : entries_) {
    stream.WriteData(entry->guid_.bytes.data(), static_cast<int32_t>(entry->guid_.bytes.size()),
                     false);
    stream.WriteString(entry->rights_, false);
    stream.WriteString(entry->deniedRights_, false);
  }
}

// ---------------------------------------------------------------------------------------------
// Permissions of items

TPwdPermissionsList* TPwdItem::GetEffectivePermissions() const {
  // The nearest list wins outright; entries from further up are not merged in.
  for (const TPwdItem* item = this; item != nullptr; item = item->GetParent()) {
    if (item->permissions_ != nullptr) return item->permissions_.get();
  }
  return nullptr;
}

void TPwdItem::StartWithOwnPermissions() {
  if (TPwdPermissionsList* store = PermissionsStore()) {
    permissions_ = {store, TPartDeleter<TPwdPermissionsList>{false}};  // empty, as the item is new
  } else {
    permissions_.reset(new TPwdPermissionsList(GetBase()));
  }
}

void TPwdItem::SetInheritPermissions(bool value) {
  // Setting the present state again needs no right and marks nothing modified.
  if (value == InheritsPermissions()) {
    return;
  }
  TPwdBase* base = GetBase();
  if (base != nullptr) base->CheckRight("A");
  if (value) {
    // Turning inheritance off later starts from the parent's entries, not from the ones held until
    // now.
    permissions_.reset();
  } else {
    // Filled completely before it is installed: if Assign throws, permissions_ is still null and
    // the item goes on inheriting.
    std::unique_ptr<TPwdPermissionsList, TPartDeleter<TPwdPermissionsList>> own;
    if (TPwdPermissionsList* store = PermissionsStore()) {
      store->Clear();  // not in use while the item inherits
      own = {store, TPartDeleter<TPwdPermissionsList>{false}};
    } else {
      own.reset(new TPwdPermissionsList(base));
    }
    if (const TPwdFolder* parent = GetParent()) {
      if (const TPwdPermissionsList* inherited = parent->GetEffectivePermissions()) {
        own->Assign(*inherited);
      }
    }
    permissions_ = std::move(own);
  }
  MarkModified();
}

}  // namespace pelorin
