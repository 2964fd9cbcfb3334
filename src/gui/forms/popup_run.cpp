/*
 * Runs a form as a Qt pop-up inside a modal run, and lets a dialog open from it without ending
 * that run. RunPopup puts one PopupFilter on the window and its children while ShowModal runs; the
 * filter turns closing keys, outside presses, deactivation and hiding into a cancel result unless
 * one is already set. WithPopupSuspended is meant for use within such a run: it sets a property on
 * the window, and the filter ignores deactivation and hiding while that is true.
 */
#include "gui/forms/popup_run.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include "gui/application/qt_internal.h"
#include "gui/forms/form.h"

namespace pelorin::gui {

namespace {

// Set on a pop-up's window while a dialog opened from it runs.
constexpr char kSuspended[] = "pelorinPopupSuspended";

// A property that was not set reads as false, so a window needs no preparation.
bool Suspended(const QWidget* window) { return window->property(kSuspended).toBool(); }

class PopupFilter : public QObject {
 public:
  explicit PopupFilter(Form& form) : form_(form) {}

  // Returning true drops the event. Keys are handled whichever widget got them, the other events
  // when they come to the window itself.
  bool eventFilter(QObject* watched, QEvent* event) override {
    QWidget* window = form_.Native();
    switch (event->type()) {
      case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape ||
            (key->key() == Qt::Key_Down && (key->modifiers() & Qt::AltModifier) != 0)) {
          End();
          return true;
        }
        if (key->key() == Qt::Key_Alt) {
          return true;
        }
        break;
      }
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick: {
        if (watched != window) break;
        auto* mouse = static_cast<QMouseEvent*>(event);
        // While a pop-up is open Qt sends it outside presses too, in its own coordinates: in a
        // pop-up 200 wide, a press at x 210 ends the run.
        if (!window->rect().contains(mouse->position().toPoint())) {
          End();
          return true;
        }
        break;
      }
      case QEvent::WindowDeactivate:
        if (watched == window && !Suspended(window)) End();
        break;
      case QEvent::Hide:
        // Reached without a result when the form hid itself; the cancel result then ends the run.
        if (watched == window && !Suspended(window) && form_.InModalRun() &&
            form_.ModalResult() == kModalNone) {
          form_.SetModalResult(kModalCancel);
        }
        break;
      default:
        break;
    }
    return false;
  }

 private:
  // The result is set before hiding, so the Hide event finds it in place. A result the form has
  // already chosen is kept.
  void End() {
    if (form_.InModalRun() && form_.ModalResult() == kModalNone) {
      form_.SetModalResult(kModalCancel);
    }
    form_.Native()->hide();
  }
  Form& form_;
};

}  // namespace

int RunPopup(Form& form, Point top_left, Control* focus) {
  QWidget* window = form.Native();
  // Changing the flags hides a Qt window, so this comes before it is moved and shown.
  window->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
  // The press that closes the pop-up is not handed on to the window under the mouse.
  window->setAttribute(Qt::WA_NoMouseReplay, true);
  window->move(top_left.x, top_left.y);
  PopupFilter filter(form);
  window->installEventFilter(&filter);
  // Keys typed in the children reach the filter too.
  for (QWidget* child : window->findChildren<QWidget*>()) child->installEventFilter(&filter);
  if (focus != nullptr) {
    form.SetActiveControl(focus);
  }
  const int result = form.ShowModal();
  for (QWidget* child : window->findChildren<QWidget*>()) child->removeEventFilter(&filter);
  window->removeEventFilter(&filter);
  return result;
}

void WithPopupSuspended(Form& form, Control* focus, const std::function<void()>& work) {
  QWidget* window = form.Native();
  // The old value is put back at the end, so an inner call does not end the suspension of an outer
  // one.
  const bool was_suspended = Suspended(window);
  const bool was_visible = window->isVisible();
  const QPoint at = window->pos();
  window->setProperty(kSuspended, true);
  // The work of coming back sits in a destructor so that it also happens when `work` throws.
  struct Resume {
    Form& form;
    QWidget* window;
    bool was_suspended;
    bool was_visible;
    QPoint at;
    Control* focus;
    ~Resume() {
      if (was_visible && form.InModalRun() && form.ModalResult() == kModalNone) {
        window->move(at);
        window->show();
        if (focus != nullptr) {
          form.SetActiveControl(focus);
          focus->SetFocus();
        }
      }
      // Reset after the window is shown again, so events sent while it returns still find it
      // suspended.
      window->setProperty(kSuspended, was_suspended);
    }
  } resume{form, window, was_suspended, was_visible, at, focus};
  // Hiding sends its event at once, so the property has to be set by now.
  window->hide();
  work();
}

}  // namespace pelorin::gui
