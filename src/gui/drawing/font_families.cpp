/*
 * Copies Qt's list of font families into plain strings, keeping its order and skipping those Qt
 * marks as private.
 */
#include "gui/drawing/font_families.h"

#include <QFontDatabase>

#include "gui/application/qt_internal.h"

namespace pelorin::gui {

std::vector<std::string> InstalledFontFamilies() {
  std::vector<std::string> out;
  for (const QString& family : QFontDatabase::families()) {
    if (!QFontDatabase::isPrivateFamily(family)) {
      out.push_back(detail::FromQt(family));
    }
  }
  return out;
}

}  // namespace pelorin::gui
