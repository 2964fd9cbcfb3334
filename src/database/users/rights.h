#pragma once

// Rights letters of a session on an item. A rights string is a set of letters; "-" means no
// right, an empty string all rights.
//
// TPwdItem::HasRight (rights.cpp) evaluates the session of the logged-on user (its GUID and
// groups, its rights) against an item's nearest permissions list; MergeRights and the users
// and groups are in pwd_users.h.

namespace pelorin {

inline constexpr const char* kRightAdmin = "A";           // administrator (all rights)
inline constexpr const char* kRightInsert = "I";          // insert data
inline constexpr const char* kRightUpdate = "U";          // modify data
inline constexpr const char* kRightDelete = "D";          // delete data
inline constexpr const char* kRightsViewPassword = "VM";  // view passwords, also in lists
inline constexpr const char* kRightExtractFiles = "S";

}  // namespace pelorin
