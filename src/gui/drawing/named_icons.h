#pragma once

#include <string_view>

#include "gui/drawing/image.h"

namespace pelorin::gui {

// The program's named toolbar icons ("Attach16", "Decrypt16", "Properties16", "Delete16",
// "Print16", "PrintPreview16", "Filter16", "Keys48"), the built-in record icons ("pass16" ...
// "bin16") and the drives "RemovableDrive16" and "FixedDrive16": the desktop theme's icon for
// the action, else the style's standard one; a null image for an unknown name. The program's
// icon "MAINICON" (program_icon.h), the accounts' pictures "user16", "users16" and the disabled
// mark "Disabled16" (account_pictures.h) are the program's own drawings.
Image LoadNamedIcon(std::string_view name, int size);

class ImageList;
// Appends the named icon at the list's image size; its index, or -1 (nothing added) for an
// unknown name.
int LoadIconToList(std::string_view name, ImageList& list);

}  // namespace pelorin::gui
