/*
 * Puts an event filter on a form's native widget and passes its moves, resizes and activations to
 * the handlers. The form owns the watch, and empty handlers are skipped.
 */
#include "gui/forms/form_frame_watch.h"

#include <QEvent>
#include <QObject>
#include <QWidget>
#include <utility>

#include "gui/application/qt_internal.h"
#include "gui/forms/form.h"

namespace pelorin::gui {

class FormFrameWatch::Impl : public QObject {
 public:
  Impl(Form& form, FormFrameHandlers handlers) : form_(form), handlers_(std::move(handlers)) {
    form.Native()->installEventFilter(this);
  }
  // Uses the form, so the watch must be destroyed while the form's native widget still exists.
  ~Impl() override { form_.Native()->removeEventFilter(this); }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == form_.Native()) {
      switch (event->type()) {
        case QEvent::Move:
        // A change of both position and size brings two events, and so two reports.
        case QEvent::Resize:
          Report(handlers_.on_moved_or_resized);
          break;
        case QEvent::WindowActivate:
          Report(handlers_.on_activated);
          break;
        default:
          break;
      }
    }
    // The event is not consumed; the form still handles it.
    return QObject::eventFilter(watched, event);
  }

 private:
  void Report(const std::function<void(Form&)>& handler) {
    if (handler) detail::Guarded([&] { handler(form_); });
  }

  Form& form_;
  FormFrameHandlers handlers_;
};

FormFrameWatch::FormFrameWatch(Form& form, FormFrameHandlers handlers)
    : impl_(std::make_unique<Impl>(form, std::move(handlers))) {}

FormFrameWatch::~FormFrameWatch() = default;

FormFrameWatch* WatchFormFrame(Form& form, FormFrameHandlers handlers) {
  return form.Own(std::make_unique<FormFrameWatch>(form, std::move(handlers)));
}

}  // namespace pelorin::gui
