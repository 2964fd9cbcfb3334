/*
 * Translates the program's colors, fonts, key codes and modifier flags to and from their Qt
 * counterparts. Colors pass through ResolveColor on the way to Qt, so a system color index becomes
 * a concrete RGB value from the application palette first. The two key functions mirror each other
 * and use 0 for a key without a counterpart. Separately, a per-thread depth counter, raised and
 * lowered by BlockHandlers objects, answers HandlersBlocked.
 */
#include "gui/qt_internal.h"

#include <QApplication>
#include <QPalette>
#include <cmath>

#include "gui/application.h"
#include "gui/keys.h"

namespace pelorin::gui {

namespace {

// Depth of control trees being destroyed on the GUI thread.
thread_local int blocked_depth = 0;

// Writes `group` on every path, so the caller may pass it uninitialized. An index without a case
// falls back to the window background.
QPalette::ColorRole RoleOfSystemColor(uint32_t index, QPalette::ColorGroup& group) {
  group = QPalette::Active;
  switch (index) {
    case 5:
      return QPalette::Base;
    case 8:
      return QPalette::Text;
    case 13:
      return QPalette::Highlight;
    case 14:
      return QPalette::HighlightedText;
    case 15:
      return QPalette::Button;
    case 16:
      return QPalette::Dark;
    case 17:
      // Shares the Text role with index 8; only the Disabled group tells the two apart.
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

// Returns an ordinary color unchanged. A system color is looked up in the palette on every call,
// so a changed palette takes effect at the next call.
Color ResolveColor(Color color) {
  if (!IsSystemColor(color)) {
    return color;
  }
  QPalette::ColorGroup group;
  const QPalette::ColorRole role = RoleOfSystemColor(color & ~kSystemColorFlag, group);
  return detail::FromQColor(QApplication::palette().color(group, role));
}

// A negative height is already the character height: -13 gives 13 pixels. A positive one is a cell
// height: 16 * 0.8 = 12.8 rounds to 13. Zero selects the default of 11.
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

// `font` is the base: its family survives when the name is empty, while size, bold, italic and
// underline are always overwritten.
QFont ToQFont(const FontSpec& spec, QFont font) {
  if (!spec.name.empty()) {
    font.setFamily(ToQt(spec.name));
  }
  font.setPixelSize(FontPixelSize(spec.height));
  font.setBold(spec.bold);
  font.setItalic(spec.italic);
  font.setUnderline(spec.underline);
  return font;
}

// Digits, letters and function keys are mapped by their offset in the range: Key_C gives 'A' + 2 =
// 'C', whatever the shift state. `text` does not influence the result.
int VirtualKeyFromQt(int qt_key, const QString& text) {
  if (qt_key >= Qt::Key_0 && qt_key <= Qt::Key_9) {
    return '0' + (qt_key - Qt::Key_0);
  }
  if (qt_key >= Qt::Key_A && qt_key <= Qt::Key_Z) {
    return 'A' + (qt_key - Qt::Key_A);
  }
  if (qt_key >= Qt::Key_F1 && qt_key <= Qt::Key_F24) {
    return key::kF1 + (qt_key - Qt::Key_F1);
  }
  switch (qt_key) {
    case Qt::Key_Backspace:
      return key::kBack;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as a key of its own; both become Tab, and the shift has to come from
    // the modifiers.
    case Qt::Key_Backtab:
      return key::kTab;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return key::kReturn;
    case Qt::Key_Shift:
      return key::kShift;
    case Qt::Key_Control:
      return key::kControl;
    case Qt::Key_Alt:
      return key::kMenu;
    case Qt::Key_Escape:
      return key::kEscape;
    case Qt::Key_Space:
      return key::kSpace;
    case Qt::Key_PageUp:
      return key::kPrior;
    case Qt::Key_PageDown:
      return key::kNext;
    case Qt::Key_End:
      return key::kEnd;
    case Qt::Key_Home:
      return key::kHome;
    case Qt::Key_Left:
      return key::kLeft;
    case Qt::Key_Up:
      return key::kUp;
    case Qt::Key_Right:
      return key::kRight;
    case Qt::Key_Down:
      return key::kDown;
    case Qt::Key_Insert:
      return key::kInsert;
    case Qt::Key_Delete:
      return key::kDelete;
    default:
      break;
  }
  (void)text;
  return 0;
}

// Not a full inverse: Enter and Backtab, once mapped to virtual keys, come back as Return and Tab.
int QtKeyFromVirtualKey(int vk) {
  if (vk >= '0' && vk <= '9') {
    return Qt::Key_0 + (vk - '0');
  }
  if (vk >= 'A' && vk <= 'Z') {
    return Qt::Key_A + (vk - 'A');
  }
  if (vk >= key::kF1 && vk <= key::kF1 + 23) {
    return Qt::Key_F1 + (vk - key::kF1);
  }
  switch (vk) {
    case key::kBack:
      return Qt::Key_Backspace;
    case key::kTab:
      return Qt::Key_Tab;
    case key::kReturn:
      return Qt::Key_Return;
    case key::kShift:
      return Qt::Key_Shift;
    case key::kControl:
      return Qt::Key_Control;
    case key::kMenu:
      return Qt::Key_Alt;
    case key::kEscape:
      return Qt::Key_Escape;
    case key::kSpace:
      return Qt::Key_Space;
    case key::kPrior:
      return Qt::Key_PageUp;
    case key::kNext:
      return Qt::Key_PageDown;
    case key::kEnd:
      return Qt::Key_End;
    case key::kHome:
      return Qt::Key_Home;
    case key::kLeft:
      return Qt::Key_Left;
    case key::kUp:
      return Qt::Key_Up;
    case key::kRight:
      return Qt::Key_Right;
    case key::kDown:
      return Qt::Key_Down;
    case key::kInsert:
      return Qt::Key_Insert;
    case key::kDelete:
      return Qt::Key_Delete;
    default:
      return 0;
  }
}

ShiftState ShiftFromQt(Qt::KeyboardModifiers modifiers) {
  return ShiftState{(modifiers & Qt::ShiftModifier) != 0, (modifiers & Qt::ControlModifier) != 0,
                    (modifiers & Qt::AltModifier) != 0};
}

bool HandlersBlocked() { return blocked_depth > 0; }

// A count rather than a flag, so with nested blocks the end of the inner one (2 to 1) leaves
// handlers blocked until the outer one ends.
BlockHandlers::BlockHandlers() { ++blocked_depth; }

BlockHandlers::~BlockHandlers() { --blocked_depth; }

void ReportHandlerException(std::exception_ptr error) { Application::HandleException(error); }

}  // namespace detail

}  // namespace pelorin::gui
