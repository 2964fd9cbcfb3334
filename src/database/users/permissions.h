#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/system/guid.h"

namespace pelorin {

class TCryptStream;
class TPwdBase;
class TPwdBaseUsersList;
class TPwdPermissionsList;

// One entry of an item's permissions: the letters allowed ("-" none, empty all) and denied to
// a user or group.
class TPwdPermission {
 public:
  explicit TPwdPermission(TPwdPermissionsList* owner) : owner_(owner) {}
  TPwdPermissionsList* Owner() const { return owner_; }
  const TGuid& Guid() const { return guid_; }
  const std::string& Rights() const { return rights_; }
  const std::string& DeniedRights() const { return deniedRights_; }
  void SetRights(const std::string& letters);
  void SetDeniedRights(const std::string& letters);

 private:
  friend class TPwdPermissionsList;
  TPwdPermissionsList* owner_;
  std::string deniedRights_;
  std::string rights_;
  TGuid guid_{};
};

// The permissions of an item (or none: inherited from the parent). Changes of a list that
// belongs to a database need right "A" on it.
//
// Stream layout: u32 count, then per entry the GUID, the rights and the denied rights, all
// encrypted. Entries refer to users and groups by GUID only; an entry whose GUID names nobody
// simply never matches a session (TPwdItem::HasRight in rights.cpp).
class TPwdPermissionsList {
 public:
  explicit TPwdPermissionsList(TPwdBase* base) : base_(base) {}
  ~TPwdPermissionsList();
  TPwdPermissionsList(const TPwdPermissionsList&) = delete;
  TPwdPermissionsList& operator=(const TPwdPermissionsList&) = delete;

  TPwdBase* Base() const { return base_; }
  int32_t Count() const { return static_cast<int32_t>(entries_.size()); }
  TPwdPermission* GetItem(int32_t index) const;

  // Right "A" on the database the list belongs to.
  void CheckAdmin() const;
  TPwdPermission* AddNew(const TGuid& guid, const std::string& rights,
                         const std::string& deniedRights);
  void Assign(const TPwdPermissionsList& source);
  void Clear();
  void Delete(int32_t index);
  // Without checks: one entry per user and group of the list, in list order (GUID, own rights,
  // nothing denied). The database root's list mirrors the users this way.
  void MirrorUsers(const TPwdBaseUsersList& users);

  void LoadFromStream(TCryptStream& stream);
  void SaveToStream(TCryptStream& stream) const;

 private:
  TPwdBase* base_;
  std::vector<std::unique_ptr<TPwdPermission>> entries_;
};

}  // namespace pelorin
