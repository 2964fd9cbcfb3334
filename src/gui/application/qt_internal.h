#pragma once

// Shared by the layer's own sources only: conversions between the layer's types and Qt's, the
// event bridge of a control, and the guard every handler call goes through. Nothing outside
// src/gui includes this header.

#include <QColor>
#include <QEvent>
#include <QFont>
#include <QObject>
#include <QRect>
#include <QString>
#include <QWidget>
#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "gui/application/messages.h"
#include "gui/controls/control.h"
#include "gui/drawing/color.h"
#include "gui/drawing/font_description.h"
#include "gui/drawing/geometry.h"

class QMouseEvent;

namespace pelorin::gui::detail {

inline QString ToQt(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
inline std::string FromQt(const QString& text) { return text.toUtf8().toStdString(); }
// Overwrites the characters of a text that nothing else shares (a copy made for one call);
// Qt gives its blocks back without wiping them.
void WipeUnshared(QString& text);
// FromQt, with the UTF-8 copy it goes through overwritten before it is given back.
std::string FromQtWiped(const QString& text);
inline QRect ToQt(const Rect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }
inline Rect FromQt(const QRect& r) { return Rect::FromBounds(r.x(), r.y(), r.width(), r.height()); }
QColor ToQColor(Color color);
Color FromQColor(const QColor& color);
// Applies `spec` to `font` (family, pixel size, weight, style).
QFont ToQFont(const FontSpec& spec, QFont font);

// Virtual key code of a Qt key event's key (0 when it has none); see virtual_key_table.h.
int VirtualKeyFromQt(int qt_key, Qt::KeyboardModifiers modifiers);
ShiftState ShiftFromQt(Qt::KeyboardModifiers modifiers);
// A mouse press, release or double click as the layer reports it: button, client point, shift.
MouseEvent ToMouseEvent(const QMouseEvent& e);

// Event types of the layer.
inline const QEvent::Type kPostedMessageEvent = static_cast<QEvent::Type>(QEvent::User + 1);

class PostedMessageEvent : public QEvent {
 public:
  PostedMessageEvent(uint32_t msg, intptr_t wparam, intptr_t lparam)
      : QEvent(kPostedMessageEvent), msg_(msg), wparam_(wparam), lparam_(lparam) {}
  uint32_t msg() const { return msg_; }
  intptr_t wparam() const { return wparam_; }
  intptr_t lparam() const { return lparam_; }

 private:
  uint32_t msg_;
  intptr_t wparam_;
  intptr_t lparam_;
};

// While a control tree is being destroyed no handler runs (focus and hide events of the dying
// widgets would otherwise reach handlers whose objects are half gone).
bool HandlersBlocked();
class BlockHandlers {
 public:
  BlockHandlers();
  ~BlockHandlers();
  BlockHandlers(const BlockHandlers&) = delete;
  BlockHandlers& operator=(const BlockHandlers&) = delete;
};

void ReportHandlerException(std::exception_ptr error);

// Runs a handler from an event: never while handlers are blocked, and an exception that escapes
// it goes to the application's exception handler instead of through Qt's event loop.
template <class F>
void Guarded(F&& f) noexcept {
  if (HandlersBlocked()) {
    return;
  }
  try {
    std::forward<F>(f)();
  } catch (...) {
    ReportHandlerException(std::current_exception());
  }
}

// Turns the events of one widget into the handlers of its control.
class ControlBridge : public QObject {
 public:
  explicit ControlBridge(Control* control) : control_(control) {}
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Control* control_;
};

}  // namespace pelorin::gui::detail
