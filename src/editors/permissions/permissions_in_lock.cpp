/*
 * Takes the lock of the item's database, lets the shell reload it if needed, finds the item again
 * by GUID and applies the editor. Success leaves the lock held.
 */
#include "editors/permissions/permissions_in_lock.h"

#include "crypto/exception.h"
#include "database/file/pwd_base.h"
#include "database/items/pwd_item.h"
#include "gui/services/shell_services.h"

namespace pelorin::editors {

bool ApplyPermissionsInLock(const PermissionsEditor& editor, TPwdItem& item,
                            gui::ShellServices& shell) {
  TPwdBase* base = item.GetBase();
  if (base == nullptr) throw Exception("The item belongs to no database.");
  // Copied before the reload, because the item reference may be dangling after it.
  const TGuid guid = item.Guid();
  const bool folder = item.IsFolder();
  if (!shell.LockDatabase(*base, gui::kLockWaitSeconds, false)) return false;
  try {
    TPwdItem* target = &item;
    if (shell.ReloadIfChangedByOthers(*base)) {
      // The database is itself an item, so its own GUID is compared before searching below it.
      target = base->Guid() == guid ? base : base->FindByGuid(guid, true);
      if (target == nullptr)
        throw Exception(folder ? kFolderDeletedByOther : kRecordDeletedByOther);
    }
    ApplyPermissions(editor, *target);
  } catch (...) {
    shell.UnlockDatabase(*base, false);
    throw;
  }
  return true;
}

}  // namespace pelorin::editors
