/*
 * Makes a square picture for a command. A table pairs the command with an icon name of the desktop
 * theme and a standard pixmap of the Qt style; the second is used when the theme yields a null
 * icon.
 */
#include "gui/command_images.h"

#include <QIcon>
#include <QImage>
#include <QStyle>

#include "gui/icon_cache.h"

namespace pelorin::gui {

namespace {

struct Source {
  const char* theme_name;
  QStyle::StandardPixmap fallback;
};

// The switch has no default label, so a compiler that checks enum switches can report a new
// command without a case.
Source SourceOf(CommandImage image) {
  switch (image) {
    case CommandImage::kSave:
      return {"document-save", QStyle::SP_DialogSaveButton};
    case CommandImage::kNewFolder:
      return {"folder-new", QStyle::SP_FileDialogNewFolder};
    case CommandImage::kNewRecord:
      return {"document-new", QStyle::SP_FileIcon};
    case CommandImage::kDelete:
      return {"edit-delete", QStyle::SP_TrashIcon};
    case CommandImage::kCopy:
      return {"edit-copy", QStyle::SP_FileLinkIcon};
    case CommandImage::kEdit:
      return {"document-properties", QStyle::SP_FileDialogDetailedView};
    case CommandImage::kSearch:
      return {"edit-find", QStyle::SP_FileDialogContentsView};
    case CommandImage::kPrint:
      return {"document-print", QStyle::SP_DriveFDIcon};
    case CommandImage::kPrintPreview:
      return {"document-print-preview", QStyle::SP_FileDialogInfoView};
    case CommandImage::kClearClipboard:
      return {"edit-clear", QStyle::SP_DialogResetButton};
  }
  return {"", QStyle::SP_FileIcon};
}

}  // namespace

Image LoadCommandImage(CommandImage image, int size) {
  const Source source = SourceOf(image);
  const QIcon& themed = detail::CachedThemeIcon(source.theme_name);
  const QIcon& icon = themed.isNull() ? detail::CachedStandardIcon(source.fallback) : themed;
  // QIcon::pixmap may return less than was asked for: an icon with only a 16 pixel picture stays
  // at 16 when 24 is wanted, hence the scaling afterwards.
  return Image::FromNative(icon.pixmap(size, size).toImage()).Scaled(size, size);
}

}  // namespace pelorin::gui
