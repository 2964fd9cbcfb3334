#pragma once

#include "gui/drawing/image.h"

namespace pelorin::gui {

// Pictures for the common commands, from the desktop's icon theme, else from the style's own
// icons, at the size asked for.
enum class CommandImage {
  kSave,
  kNewFolder,
  kNewRecord,
  kDelete,
  kCopy,
  kEdit,
  kSearch,
  kPrint,
  kPrintPreview,
  kClearClipboard,
};
Image LoadCommandImage(CommandImage image, int size);

}  // namespace pelorin::gui
