#pragma once

// The pictures of the users and groups in the account lists of the properties, user,
// permissions and "Select users" dialogs: rows take them from the shared image list.

#include <cstdint>

namespace pelorin {

namespace gui {
class ImageList;
class ListView;
}  // namespace gui

// The group picture for operating-system and database groups (kinds 2 and 3), the user
// picture for the others.
int32_t AccountImageIndex(uint8_t kind);

// Gives the list the shared image list when the program has one; false without it (the rows
// then show no pictures).
bool UseAccountImages(gui::ListView& list);

}  // namespace pelorin
