#include "gui/named_icons.h"

#include <QApplication>
#include <QIcon>
#include <QStyle>
#include <map>
#include <string>
#include <utility>

#include "gui/account_pictures.h"

namespace pelorin::gui {

namespace {

struct NamedIcon {
  std::string_view name;
  const char* theme;
  QStyle::StandardPixmap fallback;
};

constexpr NamedIcon kIcons[] = {
    {"Attach16", "mail-attachment", QStyle::SP_FileIcon},
    {"Decrypt16", "document-save", QStyle::SP_DialogSaveButton},
    {"Properties16", "document-properties", QStyle::SP_FileDialogInfoView},
    {"Delete16", "edit-delete", QStyle::SP_TrashIcon},
    // The action log window's print, preview and filter buttons.
    {"Print16", "document-print", QStyle::SP_DriveFDIcon},
    {"PrintPreview16", "document-print-preview", QStyle::SP_FileDialogInfoView},
    {"Filter16", "view-filter", QStyle::SP_FileDialogListView},
    // The password dialogs' picture.
    {"Keys48", "dialog-password", QStyle::SP_MessageBoxQuestion},
    // The program's own icon (the about box).
    {"MAINICON", "dialog-password", QStyle::SP_ComputerIcon},
};

}  // namespace

Image LoadNamedIcon(std::string_view name, int size) {
  // Windows load the same few icons each time they are built; images share their pixels.
  static std::map<std::pair<std::string, int>, Image> loaded;
  const auto key = std::make_pair(std::string(name), size);
  if (const auto it = loaded.find(key); it != loaded.end()) return it->second;
  // The accounts' pictures are the program's own.
  for (const auto& [own, picture] :
       {std::pair{std::string_view("user16"), AccountPicture::kUser},
        std::pair{std::string_view("users16"), AccountPicture::kGroup},
        std::pair{std::string_view("Disabled16"), AccountPicture::kDisabledMark}}) {
    if (own == name) return loaded[key] = PaintAccountPicture(picture, size);
  }
  for (const NamedIcon& icon : kIcons) {
    if (icon.name != name) continue;
    QIcon q = QIcon::fromTheme(QString::fromLatin1(icon.theme));
    if (q.isNull()) q = QApplication::style()->standardIcon(icon.fallback);
    return loaded[key] = Image::FromNative(q.pixmap(size, size).toImage());
  }
  return Image();
}

}  // namespace pelorin::gui
