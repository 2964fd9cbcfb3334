#pragma once

#include <cstdint>

namespace pelorin {
class TPwdBase;
}

namespace pelorin::gui {
class TreeView;
}

namespace pelorin::shell {

// The image in AppImages that shows an item's icon number: `none_image` for 0, a built-in
// record icon for 1 to 22, from 23 on the database's own custom image (its CustomIconBase +
// icon - 23). A custom number the database holds no icon for shows `none_image`.
int ItemIconImage(const TPwdBase* database, int32_t icon, int none_image);

// Rebuilds the custom part of AppImages: every image past the built-in ones goes, then each
// database of the list in order gets its CustomIconBase (the image count at that moment) and
// appends its custom icons. Nothing is read when no database holds a custom icon and the shared
// images were not needed yet.
void LoadCustomIcons();

// Re-points the images of the tree's nodes of `database` whose items have custom icons (the
// nodes of other databases and the marker nodes are left alone).
void UpdateCustomIconIndexes(gui::TreeView& tree, const TPwdBase& database);

}  // namespace pelorin::shell
