/*
 * Base of the wrappers around Qt widgets: a control owns its widget, its child controls and a
 * bridge, an event filter that turns Qt events into handler calls. A property on the widget points
 * back to the control, so any widget can be traced to its wrapper. Posted and sent messages both
 * go through DispatchMessage. Bounds are relative to the parent's client area and are shifted by
 * its origin on the way to and from Qt. Changes of size, margin, alignment or visibility lead to
 * AlignChildren, which places the aligned children.
 */
#include "gui/controls/control.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPalette>
#include <QThread>
#include <QVariant>

#include "gui/application/application.h"
#include "gui/application/qt_internal.h"
#include "gui/forms/form.h"

namespace pelorin::gui {

namespace {

constexpr char kControlProperty[] = "pelorin_control";

// The control nearest to `widget`: its own or that of the closest ancestor that has one.
Control* NearestControl(const QWidget* widget) {
  // Inner parts of a compound widget, such as the line edit of an editable combo box, carry no
  // control of their own; the climb ends at the control around them.
  for (; widget != nullptr; widget = widget->parentWidget()) {
    if (Control* control = Control::FromNative(widget)) {
      return control;
    }
  }
  return nullptr;
}

// The control that keyboard input goes to now in the window of `widget`.
Control* KeyboardControl(const QWidget* widget) {
  const QWidget* focus = QApplication::focusWidget();
  // The application has no focus widget while it is inactive, and the focus may be in another
  // window. The window's own remembered focus widget then stands in, and failing that the window
  // itself.
  if (focus == nullptr || focus->window() != widget->window()) {
    focus = widget->window()->focusWidget();
  }
  if (focus == nullptr) {
    focus = widget->window();
  }
  return NearestControl(focus);
}

// These kinds get OnClick from the mouse release in the event filter. A kind that reports clicks
// through a Qt signal, as the buttons do, must stay out or its handler would run twice.
bool ClicksOnMouseUp(ControlKind kind) {
  return kind == ControlKind::kLabel || kind == ControlKind::kPanel ||
         kind == ControlKind::kPaintBox;
}

}  // namespace

namespace detail {

MouseEvent ToMouseEvent(const QMouseEvent& e) {
  MouseEvent m;
  switch (e.button()) {
    case Qt::RightButton:
      m.button = MouseButton::kRight;
      break;
    case Qt::MiddleButton:
      m.button = MouseButton::kMiddle;
      break;
    // Any button other than right and middle is reported as left.
    default:
      m.button = MouseButton::kLeft;
      break;
  }
  m.position = Point{e.position().toPoint().x(), e.position().toPoint().y()};
  m.shift = ShiftFromQt(e.modifiers());
  return m;
}

// Sees each event before the widget does. Returning true ends the event here, which happens for
// posted messages and eaten keys; everything else goes on to the widget, whether or not a handler
// ran.
bool ControlBridge::eventFilter(QObject* watched, QEvent* event) {
  if (watched != control_->widget_) {
    return false;
  }
  Control& c = *control_;
  if (event->type() == kPostedMessageEvent) {
    auto* posted = static_cast<PostedMessageEvent*>(event);
    Guarded([&] {
      // The result starts at 0 and is dropped afterwards, as nobody waits for a posted message.
      Message m{&c, posted->msg(), posted->wparam(), posted->lparam(), 0};
      c.DispatchMessage(m);
    });
    return true;
  }
  switch (event->type()) {
    case QEvent::Resize:
      Guarded([&] {
        // The children are placed first, so OnResize finds the new layout.
        c.AlignChildren();
        if (c.OnResize) {
          c.OnResize(c);
        }
      });
      break;
    case QEvent::Enter:
    case QEvent::Leave:
      Guarded([&] {
        auto& handler = event->type() == QEvent::Enter ? c.OnMouseEnter : c.OnMouseLeave;
        if (handler) {
          handler(c);
        }
      });
      break;
    case QEvent::FocusIn:
      Guarded([&] {
        if (c.OnEnter) {
          c.OnEnter(c);
        }
      });
      break;
    case QEvent::FocusOut:
      Guarded([&] {
        if (c.OnLeave) {
          c.OnLeave(c);
        }
      });
      break;
    case QEvent::Show:
      Guarded([&] {
        if (c.OnShow) {
          c.OnShow(c);
        }
      });
      break;
    case QEvent::Hide:
      Guarded([&] {
        if (c.OnHide) {
          c.OnHide(c);
        }
      });
      break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      // Only the control that has the keyboard sees the key (a key that it leaves travels on
      // to the parents in Qt, but not through their handlers); the form first with key preview.
      if (KeyboardControl(c.widget_) != &c) {
        break;
      }
      auto* ke = static_cast<QKeyEvent*>(event);
      int vk = VirtualKeyFromQt(ke->key(), ke->modifiers());
      // A key without a virtual key code goes on to Qt without running a handler.
      if (vk == 0) {
        break;
      }
      const ShiftState shift = ShiftFromQt(ke->modifiers());
      const bool down = event->type() == QEvent::KeyPress;
      bool eaten = false;
      Guarded([&] {
        Form* form = c.ParentForm();
        // ParentForm returns the form itself when the form has the keyboard; the comparison keeps
        // it from handling the same key twice.
        if (form != nullptr && form != &c && form->KeyPreview()) {
          auto& handler = down ? form->OnKeyDown : form->OnKeyUp;
          if (handler) {
            handler(*form, vk, shift);
          }
        }
        // A handler eats the key by setting vk to 0. If the form does so, the control's handler is
        // skipped; in either case the filter returns true and the widget never gets the key.
        if (vk != 0) {
          auto& handler = down ? c.OnKeyDown : c.OnKeyUp;
          if (handler) {
            handler(c, vk, shift);
          }
        }
        eaten = vk == 0;
      });
      return eaten;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
      auto* me = static_cast<QMouseEvent*>(event);
      // A press over a child control belongs to that child.
      if (QWidget* under = c.widget_->childAt(me->position().toPoint());
          under != nullptr && NearestControl(under) != &c) {
        break;
      }
      const MouseEvent m = ToMouseEvent(*me);
      Guarded([&] {
        // Qt sends a double click in place of the second press. The handlers therefore run in the
        // order down, up, double click, up, and a label gets OnClick on both releases.
        if (event->type() == QEvent::MouseButtonPress) {
          if (c.OnMouseDown) {
            c.OnMouseDown(c, m);
          }
        } else if (event->type() == QEvent::MouseButtonRelease) {
          if (c.OnMouseUp) {
            c.OnMouseUp(c, m);
          }
          // The widget pressed also receives the release when the pointer has left it. Checking
          // the rectangle lets the user cancel a click by dragging away.
          if (ClicksOnMouseUp(c.kind_) && m.button == MouseButton::kLeft &&
              c.widget_->rect().contains(me->position().toPoint()) && c.OnClick) {
            c.OnClick(c);
          }
        } else if (c.OnDoubleClick) {
          c.OnDoubleClick(c);
        }
      });
      break;
    }
    default:
      break;
  }
  return false;
}

}  // namespace detail

// Takes over the widget, which must not be null. From here on FromNative finds the control and the
// bridge receives the widget's events.
Control::Control(ControlKind kind, Control* parent, QWidget* widget)
    : kind_(kind), parent_(parent), widget_(widget) {
  widget_->setProperty(kControlProperty, QVariant::fromValue(reinterpret_cast<quintptr>(this)));
  bridge_ = std::make_unique<detail::ControlBridge>(this);
  widget_->installEventFilter(bridge_.get());
}

// The filter and the back pointer go first, so events raised during the teardown cannot reach a
// control that is partly destroyed. The block object lives to the end of the body and so covers
// the deletion of the widget too.
Control::~Control() {
  detail::BlockHandlers block;
  widget_->removeEventFilter(bridge_.get());
  widget_->setProperty(kControlProperty, QVariant());
  bridge_.reset();
  components_.clear();
  // Children go first, each with its widget, so that no Qt parent deletes a widget that a
  // wrapper still refers to.
  while (!children_.empty()) {
    children_.pop_back();
  }
  delete widget_;
}

// Empties the control but keeps its own widget, so new children can be added afterwards.
void Control::DestroyChildren() {
  detail::BlockHandlers block;
  while (!children_.empty()) {
    children_.pop_back();
  }
}

// Qt leaves a child widget hidden when it is added to a parent already on screen, hence the
// show(). Widgets that take no focus, such as plain labels, keep that policy and stay out of the
// Tab order.
void Control::AfterAdopt() {
  if (kind_ != ControlKind::kForm && kind_ != ControlKind::kTabPage) {
    widget_->show();
  }
  if (widget_->focusPolicy() != Qt::NoFocus && kind_ != ControlKind::kForm) {
    // Controls take the focus by Tab and by click, like dialog controls.
    widget_->setFocusPolicy(Qt::StrongFocus);
  }
  ParentRelayoutIfAligned();
}

// Looks at this one widget only and does not climb to its parents. The result is null for a widget
// without a wrapper, or one whose wrapper has begun its destruction.
Control* Control::FromNative(const QWidget* widget) {
  if (widget == nullptr) {
    return nullptr;
  }
  const QVariant v = widget->property(kControlProperty);
  return v.isValid() ? reinterpret_cast<Control*>(v.value<quintptr>()) : nullptr;
}

// The search starts at the control itself, so a form returns itself. A control outside any form
// gives null.
Form* Control::ParentForm() {
  Control* c = this;
  while (c != nullptr && c->kind_ != ControlKind::kForm) {
    c = c->parent_;
  }
  return static_cast<Form*>(c);
}

// Searches depth first and leaves out the control itself. With duplicate names, a match inside an
// earlier child wins over a later sibling.
Control* Control::FindChild(std::string_view name) const {
  for (const auto& child : children_) {
    if (child->name_ == name) {
      return child.get();
    }
    if (Control* found = child->FindChild(name)) {
      return found;
    }
  }
  return nullptr;
}

void Control::SetName(std::string name) {
  name_ = std::move(name);
  widget_->setObjectName(detail::ToQt(name_));
}

// Qt measures from the parent widget's corner, the result from its client area: with a client
// origin of (2, 2), a widget at (12, 7) has its bounds at (10, 5).
Rect Control::Bounds() const {
  const Point origin = parent_ != nullptr ? parent_->ClientOrigin() : Point{};
  return detail::FromQt(widget_->geometry()).Offset(-origin.x, -origin.y);
}

void Control::SetBounds(const Rect& bounds) {
  const Point origin = parent_ != nullptr ? parent_->ClientOrigin() : Point{};
  const QSize old_size = widget_->size();
  widget_->setGeometry(detail::ToQt(bounds.Offset(origin.x, origin.y)));
  if (widget_->size() != old_size) {
    // Qt tells a hidden widget about its new size only when it is shown; the layout of the
    // aligned children must be right at once.
    AlignChildren();
  }
  // For an aligned control the parent has the last word: one aligned to the top keeps the new
  // height, but its place and width are set again.
  ParentRelayoutIfAligned();
}

void Control::SetPosition(int left, int top) {
  const Rect b = Bounds();
  SetBounds(Rect::FromBounds(left, top, b.Width(), b.Height()));
}

void Control::SetSize(int width, int height) {
  const Rect b = Bounds();
  SetBounds(Rect::FromBounds(b.left, b.top, width, height));
}

// Takes the border to be equally wide on opposite sides: a width of 200 with an origin at x = 2
// leaves 196. SetClientSize does the reverse sum.
Size Control::ClientSize() const {
  const Point o = ClientOrigin();
  return Size{widget_->width() - 2 * o.x, widget_->height() - 2 * o.y};
}

void Control::SetClientSize(int width, int height) {
  const Point o = ClientOrigin();
  SetSize(width + 2 * o.x, height + 2 * o.y);
}

// Client alignment counts whatever the present bounds are; otherwise the bounds must match the
// parent's client area exactly.
bool Control::FillsParent() const {
  if (parent_ == nullptr) {
    return false;
  }
  if (align_ == Align::kClient) {
    return true;
  }
  const Size cs = parent_->ClientSize();
  return Bounds() == Rect{0, 0, cs.width, cs.height};
}

void Control::SetAlign(Align align) {
  align_ = align;
  ParentRelayoutIfAligned();
}

// The margin is the gap inside this control's edges, so its children are placed again, not the
// control.
void Control::SetMargin(int margin) {
  margin_ = margin;
  AlignChildren();
}

void Control::SetMinSize(Size size) {
  min_size_ = size;
  widget_->setMinimumSize(size.width, size.height);
}

bool Control::Visible() const {
  if (kind_ == ControlKind::kForm) {
    return widget_->isVisible();
  }
  // A child reports its own setting, since isVisible() is false for everything in a form not yet
  // shown and the layout would then skip all children. Only a widget hidden explicitly counts as
  // invisible.
  return !widget_->testAttribute(Qt::WA_WState_ExplicitShowHide) ||
         !widget_->testAttribute(Qt::WA_WState_Hidden);
}

void Control::SetVisible(bool visible) {
  widget_->setVisible(visible);
  ParentRelayoutIfAligned();
}

// This attribute records a disabling of the widget itself, so a control stays enabled here while
// only its parent is disabled.
bool Control::Enabled() const { return !widget_->testAttribute(Qt::WA_ForceDisabled); }

void Control::SetEnabled(bool enabled) { widget_->setEnabled(enabled); }

// The base class just stores the text and draws nothing; controls with a caption override both
// methods.
std::string Control::Text() const { return plain_text_; }

void Control::SetText(const std::string& text) { plain_text_ = text; }

// Without a font of its own, a control takes that of the nearest ancestor that has one, or a
// default FontSpec at the top.
FontSpec Control::Font() const {
  if (own_font_) {
    return font_;
  }
  return parent_ != nullptr ? parent_->Font() : FontSpec{};
}

void Control::SetFont(const FontSpec& font) {
  font_ = font;
  own_font_ = true;
  widget_->setFont(detail::ToQFont(font, widget_->font()));
}

void Control::SetColor(Color color) {
  color_ = color;
  // The colour is remembered for whoever draws the control, but the palette stays as it is.
  if (drawn_by_owner_) return;
  QPalette palette = widget_->palette();
  const QPalette::ColorRole role = ColorIsBase() ? QPalette::Base : QPalette::Window;
  if (color == kColorDefault) {
    palette.setColor(role, QApplication::palette(widget_).color(role));
  } else {
    palette.setColor(role, detail::ToQColor(color));
  }
  widget_->setPalette(palette);
  // Qt does not fill the background of a plain child widget unless told to. With the default
  // colour the filling is turned off again and the parent shows through.
  if (!ColorIsBase()) {
    widget_->setAutoFillBackground(color != kColorDefault);
  }
}

void Control::SetTextColor(Color color) {
  text_color_ = color;
  if (drawn_by_owner_) return;
  QPalette palette = widget_->palette();
  // Which role a widget reads depends on its type: labels use WindowText, text fields Text and
  // buttons ButtonText.
  palette.setColor(QPalette::WindowText, detail::ToQColor(color));
  palette.setColor(QPalette::Text, detail::ToQColor(color));
  palette.setColor(QPalette::ButtonText, detail::ToQColor(color));
  widget_->setPalette(palette);
}

void Control::SetHandCursor(bool on) {
  if (on) {
    widget_->setCursor(Qt::PointingHandCursor);
  } else {
    widget_->unsetCursor();
  }
}

bool Control::TabStop() const { return (widget_->focusPolicy() & Qt::TabFocus) != 0; }

// Without a tab stop the control can still take the focus by a click.
void Control::SetTabStop(bool tab_stop) {
  widget_->setFocusPolicy(tab_stop ? Qt::StrongFocus : Qt::ClickFocus);
}

void Control::SetFocus() { widget_->setFocus(Qt::OtherFocusReason); }

// Falls back on the window's remembered focus, so the answer can be true in an inactive window.
// Focus on an inner Qt widget counts as this control's, focus on a child control does not.
bool Control::Focused() const {
  const QWidget* focus = QApplication::focusWidget();
  if (focus == nullptr || focus->window() != widget_->window()) {
    focus = widget_->window()->focusWidget();
  }
  return focus != nullptr && (focus == widget_ || widget_->isAncestorOf(focus)) &&
         NearestControl(focus) == this;
}

// The height is that of a line in the widget's font, whatever the text.
Size Control::TextExtent(std::string_view text) const {
  const QFontMetrics metrics(widget_->font());
  const QString t = detail::ToQt(text);
  return Size{metrics.horizontalAdvance(t), metrics.height()};
}

// Returns at once; the event queue owns the event and the bridge dispatches it later. May be
// called from another thread.
void Control::PostMessage(uint32_t msg, intptr_t wparam, intptr_t lparam) {
  QCoreApplication::postEvent(widget_, new detail::PostedMessageEvent(msg, wparam, lparam));
}

intptr_t Control::SendMessage(uint32_t msg, intptr_t wparam, intptr_t lparam) {
  Message m{this, msg, wparam, lparam, 0};
  // A blocking queued call to the own thread would deadlock, so that case dispatches directly.
  if (QThread::currentThread() == widget_->thread()) {
    DispatchMessage(m);
    return m.result;
  }
  // The caller waits until the widget's thread has run the lambda, which is why it may refer to
  // the local message. That thread must be processing events or the call does not return.
  QMetaObject::invokeMethod(
      bridge_.get(), [&] { detail::Guarded([&] { DispatchMessage(m); }); },
      Qt::BlockingQueuedConnection);
  return m.result;
}

// The application's hook comes first, then OnMessage, then the control's own handling; a true from
// either of the first two ends the dispatch.
void Control::DispatchMessage(Message& message) {
  message.target = this;
  if (Application* app = Application::Current(); app != nullptr && app->CallMessageHook(message)) {
    return;
  }
  if (OnMessage && OnMessage(message)) {
    return;
  }
  HandleMessage(message);
}

void Control::HandleMessage(Message& message) {
  switch (message.msg) {
    case WM_SIZE:
      Relayout();
      break;
    case WM_QUIT:
      if (Application* app = Application::Current()) {
        app->Terminate(static_cast<int>(message.wparam));
      }
      break;
    default:
      break;
  }
}

void Control::Relayout() {
  AlignChildren();
  if (OnResize) {
    OnResize(*this);
  }
}

// Places the visible aligned children in a rectangle that shrinks with each one. In a client area
// of 200 by 100 without margin, a top child 20 high takes the full width, a left child 50 wide
// gets the 80 pixels below it, and a client child is left with x 50 to 200 and y 20 to 100.
void Control::AlignChildren() {
  if (children_.empty()) {
    return;
  }
  const Size cs = ClientSize();
  Rect r{margin_, margin_, cs.width - margin_, cs.height - margin_};
  static constexpr Align kOrder[] = {Align::kTop, Align::kBottom, Align::kLeft, Align::kRight,
                                     Align::kClient};
  // The kind of alignment comes before the order of the children: a top child added last still
  // spans the full width above the left ones. Within a kind, earlier children lie nearer the edge.
  for (Align kind : kOrder) {
    for (const auto& child : children_) {
      if (child->align_ != kind || !child->Visible()) {
        continue;
      }
      const Rect b = child->Bounds();
      Rect nb;
      switch (kind) {
        case Align::kTop:
          nb = Rect{r.left, r.top, r.right, r.top + b.Height()};
          r.top = nb.bottom;
          break;
        case Align::kBottom:
          nb = Rect{r.left, r.bottom - b.Height(), r.right, r.bottom};
          r.bottom = nb.top;
          break;
        case Align::kLeft:
          nb = Rect{r.left, r.top, r.left + b.Width(), r.bottom};
          r.left = nb.right;
          break;
        case Align::kRight:
          nb = Rect{r.right - b.Width(), r.top, r.right, r.bottom};
          r.right = nb.left;
          break;
        default:
          // The rectangle is not reduced here, so several client children lie on top of each
          // other.
          nb = r;
          break;
      }
      // When earlier children have used up the room, the size becomes zero instead of negative:
      // left 80 and right 50 give a right of 80.
      if (nb.right < nb.left) {
        nb.right = nb.left;
      }
      if (nb.bottom < nb.top) {
        nb.bottom = nb.top;
      }
      if (!(nb == b)) {
        const Point origin = ClientOrigin();
        const QSize old_size = child->widget_->size();
        // Goes straight to the widget because SetBounds would call this parent's AlignChildren
        // again in the middle of the loop. The child's own children are then laid out by hand, as
        // a hidden widget gets no resize event yet.
        child->widget_->setGeometry(detail::ToQt(nb.Offset(origin.x, origin.y)));
        if (child->widget_->size() != old_size) {
          child->AlignChildren();
        }
      }
    }
  }
}

void Control::ParentRelayoutIfAligned() {
  if (parent_ != nullptr && align_ != Align::kNone) {
    parent_->AlignChildren();
  }
}

}  // namespace pelorin::gui
