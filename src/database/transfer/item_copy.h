#pragma once

namespace pelorin {

class TPwdFolder;
class TPwdItem;

inline constexpr const char* kCopyIntoOwnSubtree =
    "A folder cannot be copied or moved into itself or one of its subfolders.";
inline constexpr const char* kMoveDatabaseRoot = "The database itself cannot be moved.";

// Whether the target folder is the item itself or lies in the item's subtree (same database).
bool IsInSubtreeOf(const TPwdFolder& target, const TPwdItem& item);

}  // namespace pelorin
