#pragma once

#include <string>
#include <vector>

namespace pelorin::gui {

// The font families installed for the user, in the order the system lists them (the program's
// own private families left out).
std::vector<std::string> InstalledFontFamilies();

}  // namespace pelorin::gui
