#pragma once

#include <cstdint>

namespace pelorin {
class TPwdBase;
namespace gui {
class TreeView;
}
}  // namespace pelorin

namespace pelorin::shell {

// Rebuilds the custom part of the shared images: from the built-in ones on, the custom icons of
// every open database in list order; each database's CustomIconBase is where its first stands.
void LoadCustomIcons();
// The shared image of a custom icon number (23 and above) of the database; -1 when its icons
// are not among the shared images.
int CustomIconImage(const TPwdBase& database, int32_t icon);
// Re-points the tree's nodes of the database's folders that carry custom icons.
void UpdateCustomIconIndexes(gui::TreeView& tree, TPwdBase& database);

}  // namespace pelorin::shell
