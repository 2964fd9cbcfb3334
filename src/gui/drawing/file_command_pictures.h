#pragma once

#include "gui/drawing/image.h"

namespace pelorin::gui {

// The program's own pictures of the file commands of a record's "Files" page, for a desktop
// whose icon theme has none: attach (a paper clip), extract (an arrow into a tray), properties
// (an information sign) and remove (a cross). Each is in colour, so that its greyed copy (a
// disabled button) reads as disabled beside it.
enum class FileCommandPicture { kAttach, kExtract, kProperties, kRemove };

// Painted at `size` pixels square (designed on a 16-pixel grid).
Image PaintFileCommandPicture(FileCommandPicture picture, int size);

}  // namespace pelorin::gui
