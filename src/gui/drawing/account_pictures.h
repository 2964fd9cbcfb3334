#pragma once

#include "gui/drawing/image.h"

namespace pelorin::gui {

// The program's own small pictures of the accounts of a database: one person for a user (a
// database user or an operating-system account), two people for a group (a database group or an
// operating-system group), and the mark drawn over the picture of a disabled account (a red
// "no entry" sign in the lower right corner, transparent elsewhere, so that the account's own
// picture stays recognisable beneath it).
enum class AccountPicture { kUser, kGroup, kDisabledMark };

// Painted at `size` pixels square (designed on a 16-pixel grid).
Image PaintAccountPicture(AccountPicture picture, int size);

}  // namespace pelorin::gui
