#include "gui/drawing/named_icons.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QStyle>
#include <map>
#include <string>
#include <tuple>
#include <utility>

#include "gui/drawing/account_pictures.h"
#include "gui/drawing/file_command_pictures.h"
#include "gui/drawing/icon_cache.h"
#include "gui/drawing/image_list.h"
#include "gui/drawing/program_icon.h"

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
    // The built-in record icons: each a picture of its own, so that the icon picker and the
    // lists tell them apart also without a desktop icon theme.
    {"pass16", "dialog-password", QStyle::SP_DialogApplyButton},
    {"note16", "text-x-generic", QStyle::SP_FileIcon},
    {"keys16", "channel-secure", QStyle::SP_DialogYesButton},
    {"Credit16", "x-office-spreadsheet", QStyle::SP_FileDialogDetailedView},
    {"disk16", "drive-harddisk", QStyle::SP_DriveHDIcon},
    {"mail16", "internet-mail", QStyle::SP_FileDialogContentsView},
    {"briefcase16", "folder-documents", QStyle::SP_DirClosedIcon},
    {"media16", "media-optical", QStyle::SP_DriveCDIcon},
    {"connect16", "network-wired", QStyle::SP_DriveNetIcon},
    {"globe16", "applications-internet", QStyle::SP_BrowserReload},
    {"gear16", "preferences-system", QStyle::SP_FileDialogListView},
    {"books16", "accessories-dictionary", QStyle::SP_FileDialogInfoView},
    {"connect216", "network-wireless", QStyle::SP_MediaPlay},
    {"comp16", "computer", QStyle::SP_ComputerIcon},
    {"net16", "network-workgroup", QStyle::SP_DesktopIcon},
    {"server16", "network-server", QStyle::SP_DriveFDIcon},
    {"cab16", "package-x-generic", QStyle::SP_DriveDVDIcon},
    {"bin16", "user-trash", QStyle::SP_TrashIcon},
    // The drives of the install to a removable device.
    {"RemovableDrive16", "drive-removable-media", QStyle::SP_DriveFDIcon},
    {"FixedDrive16", "drive-harddisk", QStyle::SP_DriveHDIcon},
};

}  // namespace

Image LoadNamedIcon(std::string_view name, int size) {
  // Windows load the same few icons each time they are built; images share their pixels.
  static std::map<std::pair<std::string, int>, Image> loaded;
  const auto key = std::make_pair(std::string(name), size);
  if (const auto it = loaded.find(key); it != loaded.end()) return it->second;
  // The program's own icon, and the accounts' pictures, are the program's own drawings.
  if (name == "MAINICON") return loaded[key] = ProgramIcon(size);
  for (const auto& [own, picture] :
       {std::pair{std::string_view("user16"), AccountPicture::kUser},
        std::pair{std::string_view("users16"), AccountPicture::kGroup},
        std::pair{std::string_view("Disabled16"), AccountPicture::kDisabledMark}}) {
    if (own == name) return loaded[key] = PaintAccountPicture(picture, size);
  }
  // The file commands of the "Files" page: the theme's pictures, else the program's own (the
  // style's stand-ins are grey or blank and read as disabled buttons).
  for (const auto& [own, theme, picture] :
       {std::tuple{std::string_view("Attach16"), "mail-attachment", FileCommandPicture::kAttach},
        std::tuple{std::string_view("Decrypt16"), "document-save", FileCommandPicture::kExtract},
        std::tuple{std::string_view("Properties16"), "document-properties",
                   FileCommandPicture::kProperties},
        std::tuple{std::string_view("Delete16"), "edit-delete", FileCommandPicture::kRemove}}) {
    if (own != name) continue;
    const QIcon& themed = detail::CachedThemeIcon(theme);
    if (themed.isNull()) return loaded[key] = PaintFileCommandPicture(picture, size);
  }
  for (const NamedIcon& icon : kIcons) {
    if (icon.name != name) continue;
    const QIcon& themed = detail::CachedThemeIcon(icon.theme);
    const QIcon& q = themed.isNull() ? detail::CachedStandardIcon(icon.fallback) : themed;
    QImage picture = detail::IconPicture(q, size, size);
    if (!picture.isNull() && (picture.width() != size || picture.height() != size)) {
      // A theme or style may have only a smaller picture: centred on a clear square.
      QImage square(size, size, QImage::Format_ARGB32_Premultiplied);
      square.fill(Qt::transparent);
      QPainter painter(&square);
      const QImage fitted =
          picture.width() > size || picture.height() > size
              ? picture.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation)
              : picture;
      painter.drawImage((size - fitted.width()) / 2, (size - fitted.height()) / 2, fitted);
      painter.end();
      picture = square;
    }
    return loaded[key] = Image::FromNative(picture);
  }
  return Image();
}

int LoadIconToList(std::string_view name, ImageList& list) {
  const Image image = LoadNamedIcon(name, list.ImageSize().width);
  return image.IsNull() ? -1 : list.Add(image);
}

}  // namespace pelorin::gui
