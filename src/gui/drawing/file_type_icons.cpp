#include "gui/drawing/file_type_icons.h"

#include <QFileInfo>
#include <QIcon>
#include <QMimeDatabase>
#include <map>
#include <memory>
#include <set>

#include "gui/application/qt_internal.h"
#include "gui/drawing/icon_cache.h"
#include "gui/drawing/image.h"
#include "gui/drawing/image_list.h"
#include "platform/text_time/text.h"

namespace pelorin {

namespace {

struct FileTypeIcons {
  gui::ImageList small{16, 16};
  gui::ImageList large{32, 32};
  // Extension (case folded) -> small index in the low 16 bits, large in the high 16 bits;
  // 0 = not looked up yet.
  std::map<std::string, uint32_t> cache;
  // Extensions the platform has no icon of, per size: the generic icon without asking again
  // (the look-up reads the type database, and lists show thousands of names).
  std::set<std::string> missing_small;
  std::set<std::string> missing_large;
};

std::unique_ptr<FileTypeIcons>& Icons() {
  static std::unique_ptr<FileTypeIcons> icons;
  if (icons == nullptr) {
    icons = std::make_unique<FileTypeIcons>();
    icons->small.Add(gui::LoadSystemIcon(gui::SystemIcon::kFile, 16));
    icons->large.Add(gui::LoadSystemIcon(gui::SystemIcon::kFile, 32));
  }
  return icons;
}

gui::Image IconOfType(const QString& file_name, int size) {
  const QMimeDatabase mime;
  const QMimeType type = mime.mimeTypeForFile(file_name, QMimeDatabase::MatchExtension);
  QIcon icon = QIcon::fromTheme(type.iconName());
  if (icon.isNull()) {
    icon = QIcon::fromTheme(type.genericIconName());
  }
  if (icon.isNull()) {
    return gui::Image();
  }
  return gui::Image::FromNative(gui::detail::IconPicture(icon, size, size));
}

}  // namespace

int FileTypeIconIndex(const std::string& file_name, bool small) {
  FileTypeIcons& icons = *Icons();
  // The text after the last dot of the last path component (as QFileInfo::suffix gives it).
  const size_t slash = file_name.find_last_of('/');
  const std::string_view base =
      std::string_view(file_name).substr(slash == std::string::npos ? 0 : slash + 1);
  const size_t dot = base.find_last_of('.');
  const std::string extension =
      dot == std::string_view::npos ? std::string() : FoldCase(base.substr(dot + 1));
  uint32_t& entry = icons.cache[extension];
  const uint32_t known = small ? (entry & 0xFFFF) : (entry >> 16);
  if (known != 0) {
    return static_cast<int>(known);
  }
  gui::ImageList& list = small ? icons.small : icons.large;
  std::set<std::string>& missing = small ? icons.missing_small : icons.missing_large;
  if (missing.count(extension) != 0) {
    return 0;
  }
  const gui::Image image = IconOfType(gui::detail::ToQt(std::string(base)), small ? 16 : 32);
  if (image.IsNull()) {
    missing.insert(extension);
    return 0;  // the generic file icon
  }
  if (list.Count() >= 0xFFFF) {
    return 0;  // the generic file icon; the list is full
  }
  const auto index = static_cast<uint32_t>(list.Add(image));
  entry = small ? ((entry & 0xFFFF0000u) | index) : ((entry & 0xFFFFu) | (index << 16));
  return static_cast<int>(index);
}

gui::ImageList& SystemSmallImages() { return Icons()->small; }

gui::ImageList& SystemLargeImages() { return Icons()->large; }

void FreeFileTypeIcons() { Icons().reset(); }

}  // namespace pelorin
