#pragma once

#include <string_view>

#include "gui/image.h"

namespace pelorin::gui {

// The program's named toolbar icons ("Attach16", "Decrypt16", "Properties16", "Delete16",
// "Print16", "PrintPreview16", "Filter16", "Keys48") and the program's icon "MAINICON":
// the desktop theme's icon for the action, else the style's standard one; a null image for
// an unknown name. The accounts' pictures "user16", "users16" and the disabled mark
// "Disabled16" are the program's own drawings (account_pictures.h).
Image LoadNamedIcon(std::string_view name, int size);

}  // namespace pelorin::gui
