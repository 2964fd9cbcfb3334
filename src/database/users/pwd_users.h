#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/memory/secure_buffer.h"
#include "platform/system/guid.h"

namespace pelorin {

class TCryptStream;
class TPwdBase;
class TPwdBaseUsersList;
class TPwdPermissionsList;

// Kinds of users list entries.
inline constexpr uint8_t kUserKindDatabaseUser = 0;
inline constexpr uint8_t kUserKindWindowsUser = 1;
inline constexpr uint8_t kUserKindWindowsGroup = 2;
inline constexpr uint8_t kUserKindDatabaseGroup = 3;
// For HasUserOfKind: any Windows account (kind 1 or 2).
inline constexpr uint8_t kUserKindAnyWindows = 255;

inline constexpr const char* kUserDisabled = "User '%s' is disabled.";
// kUserDisabled with the user's name.
std::string UserDisabledMessage(const std::string& name);

// The union of two rights strings: A (an empty A read as "A"), then each letter of B (an empty
// B read as "A") that the result lacks, in B's order. Merging into "-" keeps the "-" in front.
std::string MergeRights(std::string_view a, std::string_view b);

// One user or group of a database (or of a free working copy of its users list).
//
// Membership links are kept in both directions: a user's membership list holds its groups, and
// each of those groups' membership lists holds the user. Freeing an entry cuts all its links
// first, so no list ever points to a freed entry.
class TPwdBaseUser {
 public:
  explicit TPwdBaseUser(TPwdBaseUsersList* owner);
  ~TPwdBaseUser();
  TPwdBaseUser(const TPwdBaseUser&) = delete;
  TPwdBaseUser& operator=(const TPwdBaseUser&) = delete;

  TPwdBaseUsersList* Owner() const { return owner_; }
  uint8_t Kind() const { return kind_; }
  bool IsDatabaseGroup() const { return kind_ == kUserKindDatabaseGroup; }
  const std::string& Name() const { return name_; }
  const std::string& Description() const { return description_; }
  const std::string& Sid() const { return sid_; }
  const std::string& Rights() const { return rights_; }
  const TGuid& Guid() const { return guid_; }
  bool Enabled() const { return enabled_; }

  // Each setter first calls the owner list's CheckAdmin. Changes of rights and kind drop the
  // cached effective rights of every entry of the list (groups pass their rights on).
  void SetName(const std::string& value);
  void SetDescription(const std::string& value);
  void SetRights(const std::string& letters);
  void SetSid(const std::string& value);
  void SetKind(uint8_t value);
  void SetEnabled(bool value);
  void SetGuid(const TGuid& value);

  // The password digest (20 raw bytes of SHA-1, or empty for none), kept protected. A user may
  // change its own password; anybody else's needs CheckAdmin.
  void SetPassword(std::string_view digest);
  SecureBuffer GetPassword() const;
  bool HasPassword() const { return !password_.empty(); }
  // Whether the digest of the typed password equals the stored one, compared in constant time.
  // A user without password matches only the empty password.
  [[nodiscard]] bool PasswordMatches(std::string_view typedPassword) const;

  // The membership list (groups of a user, members of a group), made on first use.
  TPwdBaseUsersList& GetMembership();
  TPwdBaseUsersList* Membership() const { return membership_; }
  // Not a database group, and member of at least one group.
  bool HasGroups() const;

  // Effective rights: "-" merged with the own rights, then with the own rights of each group
  // of a user with groups, in membership order. Cached until a change of rights, kinds or
  // memberships in the list.
  std::string GetRights() const;
  void InvalidateRightsCache() const { rightsCacheValid_ = false; }
  // With R = GetRights (empty read as "A", "-" as empty): R equals the letters, or holds each.
  bool HasRights(std::string_view letters) const;

  // Copies GUID, name, digest, rights, description, kind, SID and enabled flag; the membership
  // becomes the entries of this user's list with the GUIDs of the source's groups.
  void Assign(const TPwdBaseUser& source);

 private:
  friend class TPwdBaseUsersList;

  void CheckAdmin() const;
  void RightsChanged();
  // Removes this user from every partner's membership list and empties its own.
  void CutAllLinks() noexcept;
  bool IsLoggedOnUser() const;

  TPwdBaseUsersList* owner_;
  uint8_t kind_ = kUserKindDatabaseUser;
  std::string password_;  // protected form of the digest
  std::string name_;
  std::string description_;
  std::string sid_;
  std::string rights_;
  TGuid guid_{};
  TPwdBaseUsersList* membership_ = nullptr;  // owned
  mutable std::string rightsCache_;
  mutable bool rightsCacheValid_ = false;
  bool enabled_ = true;
};

// The users and groups of a database (owning), a free working copy of them (owning, without
// database: no rights checks), or the membership list of one entry (references only).
class TPwdBaseUsersList {
 public:
  TPwdBaseUsersList(TPwdBase* base, TPwdBaseUser* ownerUser = nullptr, bool isMembership = false);
  ~TPwdBaseUsersList();
  TPwdBaseUsersList(const TPwdBaseUsersList&) = delete;
  TPwdBaseUsersList& operator=(const TPwdBaseUsersList&) = delete;

  TPwdBase* Base() const { return base_; }
  TPwdBaseUser* OwnerUser() const { return ownerUser_; }
  bool IsMembership() const { return isMembership_; }
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  bool Empty() const { return items_.empty(); }
  TPwdBaseUser* GetItem(int32_t index) const;
  const std::vector<TPwdBaseUser*>& Items() const { return items_; }
  int32_t IndexOf(const TPwdBaseUser* user) const;

  // "Access denied." when the list belongs to a database that has more than one user and the
  // session lacks right "A" on the database. (With a single user anyone may change users.)
  void CheckAdmin() const;

  // An owning list takes the user over (its Owner becomes this list). A membership list adds a
  // reference and, unless noBackLink, links its OwnerUser into the user's membership too; a
  // user already in the list is not added twice. Both forms call CheckAdmin.
  int32_t Add(TPwdBaseUser* user, bool noBackLink = false);
  // CheckAdmin; a new enabled user with a new GUID (owning lists only), then EndUpdate.
  TPwdBaseUser* AddNew();
  // CheckAdmin. A membership list drops the entry and the entry's link back; an owning list
  // cuts every link of the user both ways and frees it. Then EndUpdate.
  void Delete(int32_t index);
  // CheckAdmin; Delete of every entry (links cut both ways); then EndUpdate.
  void Clear();
  // CheckAdmin; under the update counter: Clear, Sort of the source, then a copy of each source
  // entry in that order (groups before the users that join them); then EndUpdate.
  void Assign(TPwdBaseUsersList& source);

  TPwdBaseUser* FindByGuid(const TGuid& guid) const;
  // Case-insensitive.
  TPwdBaseUser* FindByName(std::string_view name) const;
  // Binary SIDs; an empty SID matches nothing.
  TPwdBaseUser* FindBySid(std::string_view sid) const;
  // An entry other than the first has the kind (kUserKindAnyWindows: kind 1 or 2).
  bool HasUserOfKind(uint8_t kind) const;

  // The user with the null GUID first, then database groups, then by name (case-insensitive,
  // by the locale). Entries that compare equal keep their order.
  void Sort();

  // Every cached effective right of the list is dropped, and for the database's own list the
  // root's permissions become one entry per user and group in list order (GUID, own rights,
  // nothing denied), also under the update counter. The rebuild needs no right of its own.
  void EndUpdate();
  void InvalidateRightsCaches() const;

  // The users list row of the database body. The load empties the list without checks, reads
  // the entries of the file's version (the database's VersionMajor), links each user to the
  // groups of the list, migrates the rights letters and rebuilds the root's permissions.
  // Membership GUIDs that name no database group of the list (unknown, a user, the entry, a
  // repeat) are dropped and counted in DroppedLinks.
  void LoadFromStream(TCryptStream& stream);
  // Sorts the list first, then writes it.
  void SaveToStream(TCryptStream& stream);
  int32_t DroppedLinks() const { return droppedLinks_; }

  // The entries of a permissions list whose GUID names no user or group of this list. They
  // never match a session (HasRight compares GUIDs only); this reports them.
  std::vector<TGuid> UnknownGuids(const TPwdPermissionsList& permissions) const;

 private:
  friend class TPwdBaseUser;

  // The owning list whose checks and update apply (a membership list: its owner's list).
  const TPwdBaseUsersList* MainList() const;
  void ClearWithoutChecks() noexcept;
  void RemoveReference(TPwdBaseUser* user) noexcept;
  void MigrateRights(uint16_t major);

  TPwdBase* base_;
  TPwdBaseUser* ownerUser_;
  bool isMembership_;
  int32_t droppedLinks_ = 0;
  std::vector<TPwdBaseUser*> items_;
};

}  // namespace pelorin
