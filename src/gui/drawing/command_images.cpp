#include "gui/drawing/command_images.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QStyle>
#include <cstring>

#include "gui/drawing/icon_cache.h"

namespace pelorin::gui {

namespace {

struct Source {
  const char* theme_name;
  QStyle::StandardPixmap fallback;
  // The fallback's picture among the common style's files: "<stem>-<size>.png", in the sizes 16,
  // 32 and 128, or only 16.
  const char* stem;
  bool only_16;
};

Source SourceOf(CommandImage image) {
  switch (image) {
    case CommandImage::kSave:
      return {"document-save", QStyle::SP_DialogSaveButton, "standardbutton-save", false};
    case CommandImage::kNewFolder:
      return {"folder-new", QStyle::SP_FileDialogNewFolder, "newdirectory", false};
    case CommandImage::kNewRecord:
      return {"document-new", QStyle::SP_FileIcon, "file", false};
    case CommandImage::kDelete:
      return {"edit-delete", QStyle::SP_TrashIcon, "trash", false};
    case CommandImage::kCopy:
      return {"edit-copy", QStyle::SP_FileLinkIcon, "filelink", false};
    case CommandImage::kEdit:
      return {"document-properties", QStyle::SP_FileDialogDetailedView, "viewdetailed", false};
    case CommandImage::kSearch:
      return {"edit-find", QStyle::SP_FileDialogContentsView, "filecontents", false};
    case CommandImage::kPrint:
      return {"document-print", QStyle::SP_DriveFDIcon, "floppy", true};
    case CommandImage::kPrintPreview:
      return {"document-print-preview", QStyle::SP_FileDialogInfoView, "fileinfo", false};
    case CommandImage::kClearClipboard:
      return {"edit-clear", QStyle::SP_DialogResetButton, "standardbutton-clear", false};
  }
  return {"", QStyle::SP_FileIcon, "file", false};
}

// The Fusion style's icon of a fallback reads its picture in every size at once, which costs a
// good part of the start-up for the toolbar alone. Its pictures are the common style's files:
// with that style the one file the size needs is read and scaled as the icon would scale it
// (the same pixels). Null when the style is another or the file is not there.
QImage FusionPicture(const Source& source, int size) {
  const QStyle* style = QApplication::style();
  if (style == nullptr || std::strcmp(style->metaObject()->className(), "QFusionStyle") != 0) {
    return {};
  }
  // The icon's smallest picture that is not smaller than the size, else its largest.
  int file_size = 16;
  if (!source.only_16) {
    file_size = size <= 16 ? 16 : (size <= 32 ? 32 : 128);
  }
  const QImage file(QStringLiteral(":/qt-project.org/styles/commonstyle/images/%1-%2.png")
                        .arg(QLatin1String(source.stem))
                        .arg(file_size));
  if (file.isNull()) return {};
  QPixmap pixmap = QPixmap::fromImage(file);
  if (pixmap.width() > size || pixmap.height() > size) {
    pixmap = pixmap.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  return pixmap.toImage();
}

}  // namespace

Image LoadCommandImage(CommandImage image, int size) {
  const Source source = SourceOf(image);
  const QIcon& themed = detail::CachedThemeIcon(source.theme_name);
  if (themed.isNull()) {
    const QImage picture = FusionPicture(source, size);
    if (!picture.isNull()) return Image::FromNative(picture).Scaled(size, size);
  }
  const QIcon& icon = themed.isNull() ? detail::CachedStandardIcon(source.fallback) : themed;
  return Image::FromNative(detail::IconPicture(icon, size, size)).Scaled(size, size);
}

}  // namespace pelorin::gui
