#include "gui/drawing/icon_cache.h"

#include <QApplication>
#include <QPointer>
#include <QString>
#include <map>
#include <string>

namespace pelorin::gui::detail {

namespace {

// The icons of one style and one icon theme; made again when either changes (a style that is
// gone reads as null, so a new one at the same address is not taken for it). Used from the GUI
// thread only, like the icons themselves.
struct IconCache {
  QPointer<QStyle> style;
  QString theme;
  std::map<QStyle::StandardPixmap, QIcon> standard;
  std::map<std::string, QIcon, std::less<>> themed;
};

IconCache*& CacheSlot() {
  static IconCache* cache = nullptr;
  return cache;
}

// The icons hold pixmaps, which must go before the application object does.
void FreeCache() {
  delete CacheSlot();
  CacheSlot() = nullptr;
}

IconCache& Cache() {
  IconCache*& cache = CacheSlot();
  if (cache == nullptr) {
    cache = new IconCache;
    qAddPostRoutine(FreeCache);
  }
  QStyle* style = QApplication::style();
  const QString theme = QIcon::themeName();
  if (cache->style.data() != style || cache->theme != theme) {
    cache->standard.clear();
    cache->themed.clear();
    cache->style = style;
    cache->theme = theme;
  }
  return *cache;
}

}  // namespace

bool DesktopIconTheme(const QString& theme) {
  return !theme.isEmpty() && theme != QLatin1String("hicolor");
}

const QIcon& CachedStandardIcon(QStyle::StandardPixmap which) {
  IconCache& cache = Cache();
  auto found = cache.standard.find(which);
  if (found == cache.standard.end()) {
    found = cache.standard.emplace(which, QApplication::style()->standardIcon(which)).first;
  }
  return found->second;
}

QImage IconPicture(const QIcon& icon, int width, int height) {
  QImage picture = icon.pixmap(QSize(width, height), 1.0).toImage();
  picture.setDevicePixelRatio(1.0);
  return picture;
}

const QIcon& CachedThemeIcon(const char* name) {
  IconCache& cache = Cache();
  auto found = cache.themed.find(std::string_view(name));
  if (found == cache.themed.end()) {
    found = cache.themed
                .emplace(name, DesktopIconTheme(cache.theme)
                                   ? QIcon::fromTheme(QString::fromLatin1(name))
                                   : QIcon())
                .first;
  }
  return found->second;
}

}  // namespace pelorin::gui::detail
