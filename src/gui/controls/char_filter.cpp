/*
 * Installs an event filter that swallows key presses whose text is refused by a callback. The
 * filter is a child object of the widget and is deleted with it.
 */
#include "gui/controls/char_filter.h"

#include <QKeyEvent>
#include <QObject>

#include "gui/application/qt_internal.h"
#include "gui/controls/control.h"

namespace pelorin::gui {

namespace {

class CharFilter : public QObject {
 public:
  CharFilter(QObject* parent, std::function<bool(char32_t)> accept)
      : QObject(parent), accept_(std::move(accept)) {}

  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) {
      return false;
    }
    const QString text = static_cast<QKeyEvent*>(event)->text();
    if (text.isEmpty()) {
      return false;
    }
    // toUcs4 joins surrogate pairs, so the callback gets whole characters.
    for (const char32_t c : text.toUcs4()) {
      // Backspace and Enter can carry control characters as their text; they must get through
      // whatever the callback accepts.
      if (c < 0x20 || c == 0x7F) {
        continue;
      }
      if (!accept_(c)) {
        // One refused character drops the whole key press, since an event cannot be delivered in
        // part.
        return true;
      }
    }
    return false;
  }

 private:
  std::function<bool(char32_t)> accept_;
};

}  // namespace

void SetCharFilter(Control& control, std::function<bool(char32_t)> accept) {
  QWidget* widget = control.Native();
  for (QObject* child : widget->children()) {
    if (auto* old = dynamic_cast<CharFilter*>(child)) {
      widget->removeEventFilter(old);
      delete old;
    }
  }
  widget->installEventFilter(new CharFilter(widget, std::move(accept)));
}

}  // namespace pelorin::gui
