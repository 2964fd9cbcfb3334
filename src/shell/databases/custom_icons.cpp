#include "shell/databases/custom_icons.h"

#include <string>
#include <utility>

#include "database/attachments/icon_list.h"
#include "database/file/pwd_base.h"
#include "database/items/pwd_item.h"
#include "gui/controls/tree_view.h"
#include "gui/drawing/image.h"
#include "gui/drawing/image_list.h"
#include "gui/services/editor_services.h"
#include "gui/services/service_registry.h"
#include "shell/databases/database_discovery.h"
#include "shell/databases/databases_tree.h"
#include "shell/mainwindow/main_form.h"
#include "shell/program/app_globals.h"

namespace pelorin::shell {

namespace {

// The highest built-in record icon.
constexpr int32_t kLastBuiltInRecordIcon = kFirstCustomIcon - 1;

bool AnyCustomIcons() {
  for (const std::unique_ptr<TPwdBase>& d : DatabaseList()) {
    // Read through the const view: a database without custom icons makes no icon list.
    if (std::as_const(*d).Icons().GetCount() > 0) {
      return true;
    }
  }
  return false;
}

gui::Image DecodeCustomIcon(const std::string& block) {
  const gui::EditorServices* editors = gui::Services().editors;
  return editors != nullptr ? editors->CustomIconImage(block) : gui::Image();
}

void UpdateNodeImages(gui::TreeNode& node, const TPwdBase& database) {
  const TPwdItem* item = NodeItem(&node);
  if (item == nullptr || item->GetBase() != &database) {
    return;  // a marker, or the subtree of another database
  }
  const int32_t icon = item->GetIcon();
  if (icon >= kFirstCustomIcon) {
    const int image = ItemIconImage(&database, icon, kFolderImage);
    node.SetImage(image);
    node.SetSelectedImage(image);
  }
  for (int i = 0; i < node.ChildCount(); ++i) {
    UpdateNodeImages(*node.Child(i), database);
  }
}

}  // namespace

int ItemIconImage(const TPwdBase* database, int32_t icon, int none_image) {
  if (icon <= 0) {
    return none_image;
  }
  if (icon <= kLastBuiltInRecordIcon) {
    return kFirstRecordIconIndex + icon - 1;
  }
  if (database == nullptr || icon - kFirstCustomIcon >= database->Icons().GetCount()) {
    return none_image;
  }
  return database->CustomIconBase() + icon - kFirstCustomIcon;
}

void LoadCustomIcons() {
  if (!GlobalsMade()) {
    return;
  }
  // Reading the shared images costs a good part of the start-up: a list of databases without
  // custom icons leaves them unread.
  if (!AppImagesRead() && !AnyCustomIcons()) {
    for (const std::unique_ptr<TPwdBase>& d : DatabaseList()) {
      d->SetCustomIconBase(BuiltInIconCount());
    }
    return;
  }
  gui::ImageList& images = AppImages();
  images.Truncate(BuiltInIconCount());
  gui::TreeView* tree = MainForm() != nullptr ? MainForm()->Ui().Tree : nullptr;
  for (const std::unique_ptr<TPwdBase>& d : DatabaseList()) {
    const int32_t old_base = d->CustomIconBase();
    d->SetCustomIconBase(images.Count());
    // Icons of a database before this one came or went: its nodes follow their images.
    const TIconList& icons = std::as_const(*d).Icons();
    if (tree != nullptr && old_base != d->CustomIconBase() && icons.GetCount() > 0) {
      UpdateCustomIconIndexes(*tree, *d);
    }
    for (int32_t i = 0; i < icons.GetCount(); ++i) {
      // An unreadable icon keeps its place (blank), so that the later ones keep theirs.
      images.Add(DecodeCustomIcon(icons.GetIcon1(i)));
    }
  }
}

void UpdateCustomIconIndexes(gui::TreeView& tree, const TPwdBase& database) {
  for (int i = 0; i < tree.TopCount(); ++i) {
    UpdateNodeImages(*tree.Top(i), database);
  }
}

}  // namespace pelorin::shell
