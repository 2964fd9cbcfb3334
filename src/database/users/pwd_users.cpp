/*
 * Manages the users and groups of a database with their links, passwords and effective rights. The
 * main list owns its entries; a membership list merely points to them, and each link is held at
 * both ends, so an entry that goes away must first be taken out of its partners' lists. Edits
 * check right "A" through the main list, and those that affect rights drop the cached ones.
 * EndUpdate then rebuilds the root's permission list from the users. Loading reads the entries,
 * links them, migrates older rights and ends with the same rebuild.
 */
#include "database/users/pwd_users.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>

#include "crypto/exception.h"
#include "crypto/password_digest.h"
#include "crypto/secure_wipe.h"
#include "database/engine_callbacks.h"
#include "database/file/pwd_base.h"
#include "database/streams/crypt_stream.h"
#include "database/streams/crypt_stream_guid.h"
#include "database/streams/protected_string.h"
#include "database/users/permissions.h"
#include "platform/accounts/sid.h"
#include "platform/text_time/text.h"

namespace pelorin {

std::string UserDisabledMessage(const std::string& name) {
  return FormatText(kUserDisabled, {name});
}

// An empty string counts as "A", and letters keep the order of their first appearance: "-" and
// "IU" give "-IU", "" and "V" give "AV". The result is never empty.
std::string MergeRights(std::string_view a, std::string_view b) {
  std::string result = a.empty() ? std::string("A") : std::string(a);
  const std::string_view add = b.empty() ? std::string_view("A") : b;
  for (const char c : add) {
    if (result.find(c) == std::string::npos) result.push_back(c);
  }
  return result;
}

// ---------------------------------------------------------------------------------------------
// One user or group

TPwdBaseUser::TPwdBaseUser(TPwdBaseUsersList* owner) : owner_(owner) {}

// CutAllLinks empties the membership list first, so deleting it finds no partners to visit. The
// owner's list is not touched: whoever deletes an entry must have removed it from there before.
TPwdBaseUser::~TPwdBaseUser() {
  CutAllLinks();
  delete membership_;
}

void TPwdBaseUser::CheckAdmin() const {
  if (owner_ != nullptr) owner_->CheckAdmin();
}

void TPwdBaseUser::RightsChanged() {
  if (owner_ != nullptr) {
    // A group's rights are part of its members' cached rights, so the whole list is invalidated
    // and not just this entry.
    owner_->InvalidateRightsCaches();
  } else {
    InvalidateRightsCache();
  }
}

void TPwdBaseUser::SetName(const std::string& value) {
  CheckAdmin();
  name_ = value;
}

void TPwdBaseUser::SetDescription(const std::string& value) {
  CheckAdmin();
  description_ = value;
}

void TPwdBaseUser::SetRights(const std::string& letters) {
  CheckAdmin();
  if (letters == rights_) return;
  rights_ = letters;
  RightsChanged();
  // The root's permissions mirror the users' own rights.
  if (owner_ != nullptr) owner_->EndUpdate();
}

void TPwdBaseUser::SetSid(const std::string& value) {
  CheckAdmin();
  sid_ = value;
}

void TPwdBaseUser::SetKind(uint8_t value) {
  CheckAdmin();
  if (value == kind_) return;
  kind_ = value;
  // The kind decides whether GetRights counts the linked entries as groups, so the cached rights
  // depend on it.
  RightsChanged();
}

void TPwdBaseUser::SetEnabled(bool value) {
  CheckAdmin();
  enabled_ = value;
}

void TPwdBaseUser::SetGuid(const TGuid& value) {
  CheckAdmin();
  if (value == guid_) return;
  guid_ = value;
  // The root's permission entries carry the users' GUIDs and must follow the new one.
  if (owner_ != nullptr) owner_->EndUpdate();
}

bool TPwdBaseUser::IsLoggedOnUser() const {
  if (owner_ == nullptr || owner_->Base() == nullptr) return false;
  const TPwdBase& base = *owner_->Base();
  // A list can refer to the base without being its users list; an entry there with the same GUID
  // is not the one logged on.
  if (&base.Users() != owner_) return false;
  TGuid current;
  base.GetUserGuid(current);
  return current == guid_;
}

// Takes the digest, not the typed password. The logged-on user may change this one field without
// right "A".
void TPwdBaseUser::SetPassword(std::string_view digest) {
  if (!IsLoggedOnUser()) CheckAdmin();
  password_ = ProtectString(digest);
}

SecureBuffer TPwdBaseUser::GetPassword() const { return UnprotectString(password_); }

bool TPwdBaseUser::PasswordMatches(std::string_view typedPassword) const {
  const SecureBuffer stored = GetPassword();
  // Without a stored digest only an empty typed password matches.
  if (stored.view().empty()) return typedPassword.empty();
  std::string digest = Sha1Digest(typedPassword);
  // A plain == may stop at the first difference and so show by its duration how much agrees. The
  // computed digest is wiped before returning.
  const bool equal = ConstantTimeEquals(digest, stored.view());
  SecureZero(digest.data(), digest.size());
  return equal;
}

// Created on first use and kept until the user is destroyed, so the reference stays valid that
// long.
TPwdBaseUsersList& TPwdBaseUser::GetMembership() {
  if (membership_ == nullptr) {
    membership_ = new TPwdBaseUsersList(owner_ != nullptr ? owner_->Base() : nullptr, this, true);
  }
  return *membership_;
}

bool TPwdBaseUser::HasGroups() const {
  // A database group's membership list holds its members, so it is excluded here; otherwise a
  // group would gain the rights of its members.
  return !IsDatabaseGroup() && membership_ != nullptr && !membership_->Empty();
}

std::string TPwdBaseUser::GetRights() const {
  if (!rightsCacheValid_) {
    // Starting from "-" keeps the result from ever being empty, which would mean full rights. Own
    // rights "V" and a group with "IU" give "-VIU"; empty own rights give "-A".
    std::string rights = MergeRights("-", rights_);
    if (HasGroups()) {
      for (const TPwdBaseUser* group : membership_->Items()) {
        rights = MergeRights(rights, group->rights_);
      }
    }
    rightsCache_ = std::move(rights);
    rightsCacheValid_ = true;
  }
  return rightsCache_;
}

bool TPwdBaseUser::HasRights(std::string_view letters) const {
  std::string r = GetRights();
  if (r.empty()) {
    r = "A";
  } else if (r == "-") {
    r.clear();
  }
  if (r == letters) return true;
  // Each letter is looked up by itself, in whatever order: "-VI" holds "IV" but not "VU". Asking
  // for no letters is granted.
  return std::all_of(letters.begin(), letters.end(),
                     [&](char c) { return r.find(c) != std::string::npos; });
}

void TPwdBaseUser::Assign(const TPwdBaseUser& source) {
  if (&source == this) return;
  SetGuid(source.guid_);
  SetName(source.name_);
  SetPassword(source.GetPassword().view());
  SetRights(source.rights_);
  SetDescription(source.description_);
  SetKind(source.kind_);
  SetSid(source.sid_);
  SetEnabled(source.enabled_);
  if (membership_ != nullptr) membership_->Clear();
  if (source.membership_ != nullptr && owner_ != nullptr) {
    for (const TPwdBaseUser* group : source.membership_->Items()) {
      // Groups are looked up by GUID in this user's own list, as the source's pointers belong to
      // another list. Entries not found are left out, and the user itself is skipped because Add
      // would throw.
      if (TPwdBaseUser* mine = owner_->FindByGuid(group->guid_); mine != nullptr && mine != this) {
        GetMembership().Add(mine);
      }
    }
  }
}

// Works on the lists directly instead of through Delete, whose rights check could throw;
// destructors rely on this. The partners lose their cached rights as well, since those may include
// letters from this entry.
void TPwdBaseUser::CutAllLinks() noexcept {
  if (membership_ == nullptr) return;
  for (TPwdBaseUser* partner : membership_->items_) {
    if (partner->membership_ != nullptr) partner->membership_->RemoveReference(this);
    partner->InvalidateRightsCache();
  }
  membership_->items_.clear();
  InvalidateRightsCache();
}

// ---------------------------------------------------------------------------------------------
// Users lists

TPwdBaseUsersList::TPwdBaseUsersList(TPwdBase* base, TPwdBaseUser* ownerUser, bool isMembership)
    : base_(base), ownerUser_(ownerUser), isMembership_(isMembership) {}

TPwdBaseUsersList::~TPwdBaseUsersList() {
  if (isMembership_) {
    // The partners must not keep pointing to the owner of this list.
    if (ownerUser_ != nullptr) {
      for (TPwdBaseUser* partner : items_) {
        if (partner->membership_ != nullptr) partner->membership_->RemoveReference(ownerUser_);
      }
    }
    return;
  }
  ClearWithoutChecks();
}

TPwdBaseUser* TPwdBaseUsersList::GetItem(int32_t index) const {
  if (index < 0 || index >= Count()) {
    throw Exception("List index out of bounds (" + std::to_string(index) + ")");
  }
  return items_[static_cast<size_t>(index)];
}

int32_t TPwdBaseUsersList::IndexOf(const TPwdBaseUser* user) const {
  const auto it = std::find(items_.begin(), items_.end(), user);
  return it == items_.end() ? -1 : static_cast<int32_t>(it - items_.begin());
}

// A membership list has no standing of its own: its main list is the one owning its user, or null
// when no list owns that user.
const TPwdBaseUsersList* TPwdBaseUsersList::MainList() const {
  if (isMembership_) {
    return ownerUser_ != nullptr ? ownerUser_->owner_ : nullptr;
  }
  return this;
}

void TPwdBaseUsersList::CheckAdmin() const {
  const TPwdBaseUsersList* main = MainList();
  if (main == nullptr || main->base_ == nullptr) return;
  // The right is asked for only once the main list holds more than one entry, so a new list can be
  // filled up to its second entry without it. For a membership list the main list's entries count,
  // not its own.
  if (main->Count() > 1 && !main->base_->HasRight("A", true)) RaiseAccessDenied();
}

// Clears one end of a link only; the caller deals with the other end and with the cached rights.
void TPwdBaseUsersList::RemoveReference(TPwdBaseUser* user) noexcept {
  items_.erase(std::remove(items_.begin(), items_.end(), user), items_.end());
}

// On the main list this takes ownership of the user, and a user already present just gives its
// index. On a membership list it makes a link, which adds the owner to the user's membership list
// as well.
int32_t TPwdBaseUsersList::Add(TPwdBaseUser* user, bool noBackLink) {
  CheckAdmin();
  if (!isMembership_) {
    const int32_t existing = IndexOf(user);
    if (existing >= 0) return existing;
    // Two owning lists would both delete the user.
    if (user->owner_ != nullptr && user->owner_ != this) {
      throw std::logic_error("TPwdBaseUsersList::Add of a user that another list owns");
    }
    items_.push_back(user);
    user->owner_ = this;
    user->InvalidateRightsCache();
    return Count() - 1;
  }
  if (user == ownerUser_) throw Exception("A user cannot be its own member.");
  int32_t index = IndexOf(user);
  if (index < 0) {
    items_.push_back(user);
    index = Count() - 1;
  }
  // Passing true stops the recursion after one step: the partner notes this end and does not link
  // back again.
  if (!noBackLink && ownerUser_ != nullptr) user->GetMembership().Add(ownerUser_, true);
  if (const TPwdBaseUsersList* main = MainList()) main->InvalidateRightsCaches();
  return index;
}

TPwdBaseUser* TPwdBaseUsersList::AddNew() {
  // A membership list only refers to entries of its owner's list.
  if (isMembership_) throw std::logic_error("TPwdBaseUsersList::AddNew on a membership list");
  CheckAdmin();
  auto user = std::make_unique<TPwdBaseUser>(this);
  user->guid_ = NewGuid();
  items_.push_back(user.get());
  // Given up only after push_back has succeeded; if that throws, the unique_ptr still frees the
  // entry.
  TPwdBaseUser* added = user.release();
  EndUpdate();
  return added;
}

void TPwdBaseUsersList::Delete(int32_t index) {
  CheckAdmin();
  // Throws for a bad index before anything has changed.
  TPwdBaseUser* user = GetItem(index);
  // Out of the list before it is freed, so that EndUpdate does not mirror a dead entry.
  items_.erase(items_.begin() + index);
  if (isMembership_) {
    if (ownerUser_ != nullptr && user->membership_ != nullptr) {
      user->membership_->RemoveReference(ownerUser_);
    }
    if (const TPwdBaseUsersList* main = MainList()) main->InvalidateRightsCaches();
  } else {
    user->owner_ = nullptr;
    delete user;  // cuts its links both ways
  }
  EndUpdate();
}

void TPwdBaseUsersList::Clear() {
  CheckAdmin();
  if (isMembership_) {
    while (!items_.empty()) {
      TPwdBaseUser* user = items_.back();
      items_.pop_back();
      // The partner's end goes too; otherwise it would still name this list's owner as linked.
      if (ownerUser_ != nullptr && user->membership_ != nullptr) {
        user->membership_->RemoveReference(ownerUser_);
      }
    }
    if (const TPwdBaseUsersList* main = MainList()) main->InvalidateRightsCaches();
  } else {
    ClearWithoutChecks();
  }
  EndUpdate();
}

// Leaves the root's permissions as they are; callers that go on using the list must call EndUpdate
// afterwards.
void TPwdBaseUsersList::ClearWithoutChecks() noexcept {
  // Links first, so that no user is ever left pointing to a freed partner.
  for (TPwdBaseUser* user : items_) user->CutAllLinks();
  while (!items_.empty()) {
    TPwdBaseUser* user = items_.back();
    items_.pop_back();
    user->owner_ = nullptr;
    delete user;
  }
}

// Also sorts the source, which is why it is not const. Links need no second pass: of two linked
// entries, the one copied second finds the first by GUID, and Add then sets both ends. This also
// covers the user with the null GUID, which sorts before its groups.
void TPwdBaseUsersList::Assign(TPwdBaseUsersList& source) {
  CheckAdmin();
  if (&source == this || isMembership_) return;
  {
    TPwdUpdateScope update(base_);
    ClearWithoutChecks();
    source.Sort();
    for (const TPwdBaseUser* from : source.items_) {
      auto user = std::make_unique<TPwdBaseUser>(this);
      // In the list before its Assign runs, so that the list owns the entry if Assign throws.
      items_.push_back(user.get());
      user.release()->Assign(*from);
    }
  }
  EndUpdate();
}

TPwdBaseUser* TPwdBaseUsersList::FindByGuid(const TGuid& guid) const {
  for (TPwdBaseUser* user : items_) {
    if (user->guid_ == guid) return user;
  }
  return nullptr;
}

TPwdBaseUser* TPwdBaseUsersList::FindByName(std::string_view name) const {
  for (TPwdBaseUser* user : items_) {
    if (SameText(user->name_, name)) return user;
  }
  return nullptr;
}

TPwdBaseUser* TPwdBaseUsersList::FindBySid(std::string_view sid) const {
  // Entries without a SID must not match a search for an empty one.
  if (sid.empty()) return nullptr;
  for (TPwdBaseUser* user : items_) {
    if (!user->sid_.empty() && EqualSid(user->sid_, sid)) return user;
  }
  return nullptr;
}

bool TPwdBaseUsersList::HasUserOfKind(uint8_t kind) const {
  // Leaves out the first entry, which after Sort is the one with the null GUID when the list has
  // one.
  for (size_t i = 1; i < items_.size(); ++i) {
    const uint8_t k = items_[i]->kind_;
    if (kind == kUserKindAnyWindows ? (k == kUserKindWindowsUser || k == kUserKindWindowsGroup)
                                    : k == kind) {
      return true;
    }
  }
  return false;
}

void TPwdBaseUsersList::Sort() {
  // A strict weak order: (not the null GUID, not a database group, name), so that two groups
  // and two users each compare by name.
  std::stable_sort(items_.begin(), items_.end(), [](const TPwdBaseUser* a, const TPwdBaseUser* b) {
    const bool aNull = a->guid_.IsNull();
    const bool bNull = b->guid_.IsNull();
    if (aNull != bNull) return aNull;
    const bool aGroup = a->IsDatabaseGroup();
    const bool bGroup = b->IsDatabaseGroup();
    if (aGroup != bGroup) return aGroup;
    return AnsiCompareText(a->name_, b->name_) < 0;
  });
}

void TPwdBaseUsersList::InvalidateRightsCaches() const {
  for (const TPwdBaseUser* user : items_) user->InvalidateRightsCache();
}

// Called on a membership list, it works on the main list behind it. A main list that is not the
// base's own users list stops at the comparison below, since mirroring it would replace the root's
// permissions with those of other users.
void TPwdBaseUsersList::EndUpdate() {
  const TPwdBaseUsersList* main = MainList();
  if (main == nullptr) return;
  main->InvalidateRightsCaches();
  TPwdBase* base = main->base_;
  // Rebuilt whatever the update counter says: the root's list is not stored, so it must never
  // be left behind the users (after a load or a replacement under the counter).
  if (base == nullptr || &base->Users() != main) return;
  if (TPwdPermissionsList* root = base->Permissions()) root->MirrorUsers(*main);
}

// ---------------------------------------------------------------------------------------------
// Stream layout

void TPwdBaseUsersList::MigrateRights(uint16_t major) {
  // Empty rights already mean everything and stay empty. For major 190, "AO" becomes "AIUD", then
  // "AIUDV", then "AIUDVMLSF"; for major 200, "V" becomes "VMLSF". Writes rights_ directly, so the
  // caller must drop the cached rights.
  for (TPwdBaseUser* user : items_) {
    std::string& r = user->rights_;
    if (major < 195) {
      if (const size_t at = r.find('O'); at != std::string::npos) r.replace(at, 1, "IUD");
      if (!r.empty() && r.find('V') == std::string::npos) r.push_back('V');
    }
    if (major < 217 && !r.empty() && r != "-") r += "MLSF";
  }
  // Every database keeps an administrator.
  const bool hasAdmin = std::any_of(items_.begin(), items_.end(), [](const TPwdBaseUser* u) {
    return u->rights_.empty() || u->rights_.find('A') != std::string::npos;
  });
  // Empty rights count as "A", so the first entry becomes the administrator.
  if (!hasAdmin && !items_.empty()) items_.front()->rights_.clear();
}

void TPwdBaseUsersList::LoadFromStream(TCryptStream& stream) {
  ClearWithoutChecks();
  droppedLinks_ = 0;
  // A list without a base is read in the current layout.
  const uint16_t major = base_ != nullptr ? base_->VersionMajor() : kPwdBaseVersionMajor;
  const uint32_t count = stream.ReadValue<uint32_t>(false);
  std::vector<std::pair<TPwdBaseUser*, TGuid>> links;
  // Every entry reads at least its GUID, so a damaged count ends at the end of the data.
  for (uint32_t i = 0; i < count; ++i) {
    auto owned = std::make_unique<TPwdBaseUser>(this);
    TPwdBaseUser* user = owned.get();
    // The list owns the entry before its fields are read, so a read that throws leaks nothing.
    items_.push_back(owned.release());
    user->guid_ = ReadGuid(stream);
    user->name_ = stream.ReadString(false);
    std::string digest = stream.ReadString(false);
    user->password_ = ProtectString(digest);
    SecureZero(digest.data(), digest.size());
    user->rights_ = stream.ReadString(false);
    user->description_ = stream.ReadString(false);
    if (major >= 196) {
      user->kind_ = stream.ReadValue<uint8_t>(false);
      user->sid_ = stream.ReadString(false);
    }
    // Stored before the groups although it came with a later version; the order of the reads must
    // match SaveToStream.
    if (major >= 218) user->enabled_ = stream.ReadValue<uint8_t>(false) != 0;
    if (major >= 214) {
      const uint32_t groups = stream.ReadValue<uint32_t>(false);
      for (uint32_t g = 0; g < groups; ++g) links.emplace_back(user, ReadGuid(stream));
    }
  }
  // The links are made once every entry is read, so that the user with the null GUID (always
  // written first) keeps its groups too. Only a database group of this list is linked; any
  // other GUID is dropped and never followed.
  for (const auto& [user, guid] : links) {
    TPwdBaseUser* group = FindByGuid(guid);
    // Drops a GUID that is unknown, names the user itself or no group, belongs to an entry that is
    // itself a group, or repeats a link already made. Each one adds to droppedLinks_.
    if (group == nullptr || group == user || !group->IsDatabaseGroup() || user->IsDatabaseGroup() ||
        (user->membership_ != nullptr && user->membership_->IndexOf(group) >= 0)) {
      ++droppedLinks_;
      continue;
    }
    // Both ends are written directly, because Add would check rights and drop all cached rights
    // for every link.
    user->GetMembership().items_.push_back(group);
    group->GetMembership().items_.push_back(user);
  }
  // Has to come before EndUpdate, which copies the users' own rights into the root's permissions.
  MigrateRights(major);
  InvalidateRightsCaches();
  // The root's permissions are not stored: they follow the users just read.
  EndUpdate();
}

// Writes every field whatever the base's version, so the result matches what LoadFromStream
// expects from major 218 on. The order of the list changes, as it is sorted first.
void TPwdBaseUsersList::SaveToStream(TCryptStream& stream) {
  Sort();
  stream.WriteValue<uint32_t>(static_cast<uint32_t>(items_.size()), false);
  for (const TPwdBaseUser* user : items_) {
    WriteGuid(stream, user->guid_);
    stream.WriteString(user->name_, false);
    const SecureBuffer digest = user->GetPassword();
    stream.WriteString(digest.view(), false);
    stream.WriteString(user->rights_, false);
    stream.WriteString(user->description_, false);
    stream.WriteValue<uint8_t>(user->kind_, false);
    stream.WriteString(user->sid_, false);
    stream.WriteValue<uint8_t>(user->enabled_ ? 1 : 0, false);
    // Links are stored on the user's side only; loading restores the group's end from there, so a
    // group writes a count of zero.
    if (user->IsDatabaseGroup() || user->membership_ == nullptr) {
      stream.WriteValue<uint32_t>(0, false);
      continue;
    }
    stream.WriteValue<uint32_t>(static_cast<uint32_t>(user->membership_->Count()), false);
    for (const TPwdBaseUser* group : user->membership_->items_) WriteGuid(stream, group->guid_);
  }
}

// Each GUID appears once, in the order of its first entry: with A known and X and Y not, entries
// X, A, X, Y give X, Y.
std::vector<TGuid> TPwdBaseUsersList::UnknownGuids(const TPwdPermissionsList& permissions) const {
  std::vector<TGuid> unknown;
  for (int32_t i = 0; i < permissions.Count(); ++i) {
    const TGuid& guid = permissions.GetItem(i)->Guid();
    if (FindByGuid(guid) == nullptr &&
        std::find(unknown.begin(), unknown.end(), guid) == unknown.end()) {
      unknown.push_back(guid);
    }
  }
  return unknown;
}

}  // namespace pelorin
