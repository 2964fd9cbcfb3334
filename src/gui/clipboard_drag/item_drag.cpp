#include "gui/clipboard_drag/item_drag.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

#include "gui/application/qt_internal.h"
#include "gui/clipboard_drag/drag_start_gesture.h"
#include "gui/controls/control.h"

namespace pelorin::gui {

namespace {

class ItemDragFilter;
// The source whose drag runs; at most one at a time, as there is one mouse.
ItemDragFilter* running = nullptr;

Qt::CursorShape ShapeOf(DragFeedback feedback) {
  switch (feedback) {
    case DragFeedback::kMove:
      return Qt::DragMoveCursor;
    case DragFeedback::kCopy:
      return Qt::DragCopyCursor;
    case DragFeedback::kRefused:
      break;
  }
  return Qt::ForbiddenCursor;
}

Point ScreenPoint(QPoint global) { return Point{global.x(), global.y()}; }

// Watches the control's mouse for the start of a drag; while the drag runs it watches every
// event of the application, so that the control keeps the mouse and the keys.
class ItemDragFilter : public QObject {
 public:
  ItemDragFilter(QWidget* mouse_widget, QWidget* control_widget, ItemDragHandlers handlers)
      : QObject(mouse_widget), control_(control_widget), handlers_(std::move(handlers)) {}
  ~ItemDragFilter() override { Finish(); }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (state_ == State::kDragging || state_ == State::kSwallowing) {
      return WhileDragging(event);
    }
    if (watched != parent()) {
      return false;
    }
    switch (gesture_.Feed(*event)) {
      case detail::DragStartGesture::Step::kNone:
        return false;
      case detail::DragStartGesture::Step::kWithinDistance:
        // Moves below the drag distance leave the control's selection as the press made it
        // (a list would otherwise select the rows under the pointer).
        return true;
      case detail::DragStartGesture::Step::kBegin:
        break;
    }
    bool begin = false;
    const QPoint at =
        static_cast<QWidget*>(parent())->mapTo(control_.data(), gesture_.PressPoint());
    detail::Guarded([&] { begin = handlers_.OnBegin && handlers_.OnBegin(Point{at.x(), at.y()}); });
    if (!begin) return false;
    Start(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
    return true;
  }

  bool Dragging() const { return state_ == State::kDragging; }

 private:
  enum class State { kIdle, kDragging, kSwallowing };

  void Start(QPoint global) {
    if (running != nullptr) running->Finish();
    running = this;
    state_ = State::kDragging;
    qApp->installEventFilter(this);
    QApplication::setOverrideCursor(QCursor(Qt::ForbiddenCursor));
    cursor_set_ = true;
    DragOver(global);
  }

  void DragOver(QPoint global) {
    DragFeedback feedback = DragFeedback::kRefused;
    bool stop = false;
    detail::Guarded([&] {
      if (handlers_.OnDragOver) feedback = handlers_.OnDragOver(ScreenPoint(global), stop);
    });
    if (stop) {
      Swallow();
      return;
    }
    if (cursor_set_) QApplication::changeOverrideCursor(QCursor(ShapeOf(feedback)));
  }

  // The drag is over; the events until the button's release are still kept from the controls.
  void Swallow() {
    state_ = State::kSwallowing;
    RestoreCursor();
    if ((QApplication::mouseButtons() & Qt::LeftButton) == 0) Finish();
  }

  void RestoreCursor() {
    if (cursor_set_) {
      cursor_set_ = false;
      QApplication::restoreOverrideCursor();
    }
  }

  void Finish() {
    RestoreCursor();
    if (state_ != State::kIdle) {
      state_ = State::kIdle;
      if (qApp != nullptr) qApp->removeEventFilter(this);
    }
    if (running == this) running = nullptr;
  }

  bool WhileDragging(QEvent* event) {
    switch (event->type()) {
      case QEvent::MouseMove: {
        if (state_ == State::kDragging) {
          DragOver(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
        }
        return true;
      }
      case QEvent::MouseButtonRelease: {
        if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) return true;
        const bool drop = state_ == State::kDragging;
        Finish();
        if (drop) {
          detail::Guarded([&] {
            if (handlers_.OnDrop) handlers_.OnDrop();
          });
        }
        return true;
      }
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel:
        return true;
      case QEvent::ShortcutOverride:
        // The keys are the drag's: no shortcut takes Escape away from it.
        event->accept();
        return true;
      case QEvent::KeyPress:
      case QEvent::KeyRelease: {
        if (state_ != State::kDragging) return true;
        auto* e = static_cast<QKeyEvent*>(event);
        if (e->key() == Qt::Key_Escape) {
          if (event->type() == QEvent::KeyPress) {
            Swallow();
            detail::Guarded([&] {
              if (handlers_.OnCancel) handlers_.OnCancel();
            });
          }
          return true;
        }
        // A modifier pressed or released changes what a drop would do.
        DragOver(QCursor::pos());
        return true;
      }
      default:
        return false;
    }
  }

  QPointer<QWidget> control_;
  ItemDragHandlers handlers_;
  State state_ = State::kIdle;
  detail::DragStartGesture gesture_;
  bool cursor_set_ = false;
};

ItemDragFilter* FindFilter(QWidget* widget) {
  for (QObject* child : widget->children()) {
    if (auto* f = dynamic_cast<ItemDragFilter*>(child)) return f;
  }
  return nullptr;
}

}  // namespace

void SetItemDragSource(Control& control, ItemDragHandlers handlers) {
  QWidget* widget = control.Native();
  QWidget* mouse_widget = widget;
  // Trees and lists take their mouse input in their viewport.
  if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) mouse_widget = area->viewport();
  if (ItemDragFilter* old = FindFilter(mouse_widget)) {
    mouse_widget->removeEventFilter(old);
    delete old;
  }
  mouse_widget->installEventFilter(new ItemDragFilter(mouse_widget, widget, std::move(handlers)));
}

bool ItemDragRunning() { return running != nullptr && running->Dragging(); }

}  // namespace pelorin::gui
