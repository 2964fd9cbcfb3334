#pragma once

#include <cstdint>
#include <functional>

namespace pelorin {

class TPwdBase;

namespace gui {
class Control;
class ImageComboBox;
}  // namespace gui

// Whose icon an icon box shows: a record's (icon 0 shows the image of icon 1) or a folder's
// (icon 0 shows the default folder image).
enum class TIconOwner : uint8_t { kRecord, kFolder };

// The image in the shared image list of an icon number: a folder's 0 is image 1; otherwise 0
// counts as 1, numbers from 1 are the built-in record images from FirstRecordIconIndex and,
// past them, the database's custom images from its CustomIconBase.
int32_t IconImageIndex(int32_t icon, TIconOwner owner, int32_t custom_base);

// The owner-drawn icon box of the record window and the folder dialog: 45 x 21 at (left, top)
// in window colour; it paints the image of `icon()` from the shared image list (highlighted
// while focused) and posts gui::WM_DEFERRED to its form when it is opened.
gui::ImageComboBox* NewIconBox(gui::Control& parent, int left, int top, TIconOwner owner,
                               std::function<int32_t()> icon, std::function<TPwdBase*()> database);

}  // namespace pelorin
