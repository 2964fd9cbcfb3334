#pragma once

#include <array>
#include <string>
#include <vector>

#include "gui/drawing/image.h"

namespace pelorin::gui {

// The program's own icon: a drawing (SVG) and pictures made from it at the sizes desktops ask
// for, built into the program.
inline constexpr std::array<int, 8> kProgramIconSizes{16, 22, 24, 32, 48, 64, 128, 256};

// The picture at `size` pixels square: the one made for that size, else the next larger one
// scaled down (the largest scaled up past 256).
Image ProgramIcon(int size);
// The pictures at every size of kProgramIconSizes, smallest first.
std::vector<Image> ProgramIconPictures();
// The bytes of the PNG file made for one of kProgramIconSizes (empty for another size), and of
// the drawing.
std::string ProgramIconPng(int size);
std::string ProgramIconSvg();

// Every window of the program shows the icon (title bar, task bar, window switcher) and names
// the desktop entry it belongs to ("pelorin"). The application calls it once it exists.
void UseProgramIconForWindows();

}  // namespace pelorin::gui
