/*
 * Keeps the custom icons of the open databases behind the built-in ones in one shared image list.
 * LoadCustomIcons lays them out and records where each database starts; CustomIconImage turns an
 * icon number into a list position from that start. After a rebuild the positions can shift, so
 * UpdateCustomIconIndexes has to run for the tree nodes to follow.
 */
#include "shell/mainwindow/custom_icons.h"

#include "database/attachments/icon_list.h"
#include "database/file/pwd_base.h"
#include "database/items/pwd_folder.h"
#include "database/items/pwd_items_list.h"
#include "gui/image_list.h"
#include "gui/services/editor_services.h"
#include "gui/services/service_registry.h"
#include "gui/tree_view.h"
#include "shell/startup/app_globals.h"
#include "shell/workspace/database_discovery.h"

namespace pelorin::shell {

namespace {

constexpr int32_t kFirstCustomIconNumber = 23;

// Goes depth first through the subfolders. The folder passed in keeps its own image, and a
// subfolder without a node or a custom icon is still descended into.
void RepointFolders(gui::TreeView& tree, const TPwdBase& database, TPwdFolder& folder) {
  TPwdItemsList& items = *folder.GetItems();
  for (int32_t i = 0; i < items.Count(); ++i) {
    auto* sub = dynamic_cast<TPwdFolder*>(items.GetItem(i));
    if (sub == nullptr) continue;
    const int image = CustomIconImage(database, sub->GetIcon());
    gui::TreeNode* node = tree.NodeOf(sub);
    if (node != nullptr && image >= 0) {
      node->SetImage(image);
      node->SetSelectedImage(image);
    }
    RepointFolders(tree, database, *sub);
  }
}

}  // namespace

void LoadCustomIcons() {
  gui::ImageList& images = AppImages();
  images.Truncate(kBuiltInIconCount);
  gui::EditorServices* editors = gui::Services().editors;
  for (const auto& database : DatabaseList()) {
    // Set for closed databases too, so no start from an earlier rebuild stays behind.
    database->CustomIconBase = images.Count();
    if (!database->IsOpen()) continue;
    const TIconList& icons = database->Icons();
    for (int32_t i = 0; i < icons.GetCount(); ++i) {
      gui::Image picture;
      if (editors != nullptr) picture = editors->StoredIconImage(icons.GetIcon1(i));
      const gui::Size size = images.ImageSize();
      // A blank holds the place of a missing picture; skipping it would shift every later icon by
      // one.
      images.Add(picture.IsNull() ? gui::Image::Blank(size.width, size.height) : picture);
    }
  }
}

int CustomIconImage(const TPwdBase& database, int32_t icon) {
  if (icon < kFirstCustomIconNumber || !GlobalsMade()) return -1;
  if (database.CustomIconBase < kBuiltInIconCount) return -1;
  // With a base of 40, icon 25 gives 40 + 25 - 23 = 42, the database's third icon. The sum is
  // 64-bit so that a huge number cannot overflow before the range checks.
  const int64_t image = int64_t{database.CustomIconBase} + icon - kFirstCustomIconNumber;
  if (icon - kFirstCustomIconNumber >= database.Icons().GetCount()) return -1;
  if (image >= AppImages().Count()) return -1;
  return static_cast<int>(image);
}

void UpdateCustomIconIndexes(gui::TreeView& tree, TPwdBase& database) {
  RepointFolders(tree, database, database);
}

}  // namespace pelorin::shell
