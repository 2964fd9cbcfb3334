/*
 * Converts colors, fonts, strings and modifier keys between the layer's types and Qt's, and keeps
 * the per-thread depth that decides whether handlers may run. BlockHandlers raises that depth;
 * Guarded consults it through HandlersBlocked before each call and passes escaped exceptions to
 * ReportHandlerException.
 */
#include "gui/application/qt_internal.h"

#include <QApplication>
#include <QByteArray>
#include <QPalette>
#include <cmath>

#include "crypto/secure_wipe.h"
#include "gui/application/application.h"
#include "gui/menus_keys/keys.h"

namespace pelorin::gui {

namespace {

// Depth of control trees being destroyed on the GUI thread.
thread_local int blocked_depth = 0;

// Maps a system color index to a palette role. `group` is Active except for 17, which takes the
// text role of the Disabled group; an index not listed falls back to Window.
QPalette::ColorRole RoleOfSystemColor(uint32_t index, QPalette::ColorGroup& group) {
  group = QPalette::Active;
  switch (index) {
    case 5:
      return QPalette::Base;
    case 8:
      return QPalette::Text;
    case 12:
      return QPalette::Mid;
    case 13:
      return QPalette::Highlight;
    case 14:
      return QPalette::HighlightedText;
    case 15:
      return QPalette::Button;
    case 16:
      return QPalette::Dark;
    case 17:
      group = QPalette::Disabled;
      return QPalette::Text;
    case 18:
      return QPalette::ButtonText;
    case 20:
      return QPalette::Light;
    case 24:
      return QPalette::ToolTipBase;
    default:
      return QPalette::Window;
  }
}

}  // namespace

Color ResolveColor(Color color) {
  if (!IsSystemColor(color)) {
    return color;
  }
  QPalette::ColorGroup group;
  // Clearing the flag leaves the bare index: kSystemColorFlag | 15 becomes 15, hence Button.
  const QPalette::ColorRole role = RoleOfSystemColor(color & ~kSystemColorFlag, group);
  return detail::FromQColor(QApplication::palette().color(group, role));
}

// A negative height is a character height, a positive one a cell height: -13 gives 13, 16 gives
// lround(12.8) = 13, and 0 falls back to 11.
int FontPixelSize(int height) {
  if (height < 0) {
    return -height;
  }
  if (height == 0) {
    return 11;
  }
  // A cell height holds the character height plus the internal leading (about a fifth).
  return std::max(1, static_cast<int>(std::lround(height * 0.8)));
}

namespace detail {

QColor ToQColor(Color color) {
  const Color c = ResolveColor(color);
  return QColor(RedOf(c), GreenOf(c), BlueOf(c));
}

Color FromQColor(const QColor& color) {
  return Rgb(static_cast<uint8_t>(color.red()), static_cast<uint8_t>(color.green()),
             static_cast<uint8_t>(color.blue()));
}

void WipeUnshared(QString& text) {
  // On a shared string the non-const data() would detach first, so the wipe would hit a fresh copy
  // and leave the original characters in memory.
  if (text.isEmpty() || !text.isDetached()) return;
  SecureZero(text.data(), static_cast<size_t>(text.size()) * sizeof(QChar));
}

std::string FromQtWiped(const QString& text) {
  QByteArray utf8 = text.toUtf8();
  std::string out(utf8.constData(), static_cast<size_t>(utf8.size()));
  if (!utf8.isEmpty() && utf8.isDetached())
    SecureZero(utf8.data(), static_cast<size_t>(utf8.size()));
  return out;
}

QFont ToQFont(const FontSpec& spec, QFont font) {
  // An empty name keeps the family of the font passed in.
  if (!spec.name.empty()) {
    font.setFamily(ToQt(spec.name));
  }
  font.setPixelSize(FontPixelSize(spec.height));
  font.setBold(spec.bold);
  font.setItalic(spec.italic);
  font.setUnderline(spec.underline);
  return font;
}

ShiftState ShiftFromQt(Qt::KeyboardModifiers modifiers) {
  return ShiftState{(modifiers & Qt::ShiftModifier) != 0, (modifiers & Qt::ControlModifier) != 0,
                    (modifiers & Qt::AltModifier) != 0};
}

bool HandlersBlocked() { return blocked_depth > 0; }

// A count rather than a flag, so the end of an inner block leaves handlers blocked until the
// outermost one ends.
BlockHandlers::BlockHandlers() { ++blocked_depth; }

BlockHandlers::~BlockHandlers() { --blocked_depth; }

void ReportHandlerException(std::exception_ptr error) { Application::HandleException(error); }

}  // namespace detail

}  // namespace pelorin::gui
