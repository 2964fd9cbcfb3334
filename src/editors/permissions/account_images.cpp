/*
 * Chooses the picture for an account row by its kind and connects an account list to the
 * application's shared image list.
 */
#include "editors/permissions/account_images.h"

#include "database/users/pwd_users.h"
#include "gui/controls/list_view.h"
#include "gui/services/service_registry.h"
#include "gui/services/shell_services.h"

namespace pelorin {

int32_t AccountImageIndex(uint8_t kind) {
  return kind == kUserKindWindowsGroup || kind == kUserKindDatabaseGroup ? gui::kAppImageGroup
                                                                         : gui::kAppImageUser;
}

bool UseAccountImages(gui::ListView& list) {
  gui::ShellServices* shell = gui::Services().shell;
  gui::ImageList* images = shell != nullptr ? shell->AppImages() : nullptr;
  // Both the shell service and its image list are optional; without either, the list is left
  // untouched.
  if (images == nullptr) return false;
  list.SetSmallImages(images);
  return true;
}

}  // namespace pelorin
