#pragma once

#include <cstdint>
#include <vector>

namespace pelorin {

class TPwdFolder;

// Where the custom icons of a database go when the "Custom images" dialog hands back its list:
// for every old position, the new position of the icon its items show from now on, or -23 for
// icon 0 (the deleted icon had no follower). `entry_images` are the dialog's entries in order,
// each naming the old position of a kept icon, or `old_count` or more for an added one. A kept
// icon keeps its picture under its new number; the items of a deleted icon take the next kept
// (or, at the end, the next added) icon.
std::vector<int32_t> BuildIconRenumbering(const std::vector<int32_t>& entry_images,
                                          int32_t old_count);

// The icon number an item shows after the renumbering: built-in numbers (up to 22) stay, a
// custom number n becomes map[n - 23] + 23. A number past the old icons names nothing and
// stays as it is.
int32_t RenumberIcon(int32_t icon, const std::vector<int32_t>& map);

// Renumbers every item of the folder's subtree (folders and records) without checks or
// logging of each item (the caller marks the database modified); returns how many changed.
int32_t RenumberTreeIcons(TPwdFolder& root, const std::vector<int32_t>& map);

}  // namespace pelorin
