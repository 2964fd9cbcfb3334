#pragma once

#include <string>

namespace pelorin {

namespace gui {
class ImageList;
}

// The index of the icon of a file's type in the shared file-type image lists (16 x 16 for
// `small`, else 32 x 32), found once per extension by the file's name alone: no file is made or
// read. Index 0 is the generic file icon.
int FileTypeIconIndex(const std::string& file_name, bool small);

// The shared lists the indices refer to (made at the first use, kept until FreeFileTypeIcons).
// Images are made and drawn on the GUI thread: no other thread may touch them.
gui::ImageList& SystemSmallImages();
gui::ImageList& SystemLargeImages();
void FreeFileTypeIcons();

}  // namespace pelorin
