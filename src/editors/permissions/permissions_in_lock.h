#pragma once

// Applying an accepted permissions editor to its item inside the lock of the item's own
// database, reading the database again first when another program saved it.

#include "editors/permissions/permissions_editor.h"

namespace pelorin {

class TPwdItem;

namespace gui {
class ShellServices;
}

namespace editors {

inline constexpr const char* kRecordDeletedByOther = "Record was deleted by other user.";
inline constexpr const char* kFolderDeletedByOther = "Folder was deleted by other user.";

// True only when the lock of item's database was taken and the change applied; the database
// stays locked for the caller, which unlocks it after saving. A refused lock applies nothing
// and gives false. An error inside the lock (the item deleted by another program meanwhile)
// releases the lock and is raised. `item` may be freed by the reload; it is not used after.
[[nodiscard]] bool ApplyPermissionsInLock(const PermissionsEditor& editor, TPwdItem& item,
                                          gui::ShellServices& shell);

}  // namespace editors
}  // namespace pelorin
