#pragma once

// Rights letters of a session on an item. A rights string is a set of letters; "-" means no
// right, an empty string all rights.
//
// TPwdItem::HasRight is defined in rights.cpp. Until the users, groups and permissions of a
// database exist, it grants every right: a database without a logged-on user is administered
// by whoever opened it. Its first step is already the final rule: every right holds on an item
// without database, while the database is updating, and while it has no password.

namespace pelorin {

inline constexpr const char* kRightAdmin = "A";           // administrator (all rights)
inline constexpr const char* kRightInsert = "I";          // insert data
inline constexpr const char* kRightUpdate = "U";          // modify data
inline constexpr const char* kRightDelete = "D";          // delete data
inline constexpr const char* kRightsViewPassword = "VM";  // view passwords, also in lists
inline constexpr const char* kRightExtractFiles = "S";

}  // namespace pelorin
