#include "gui/forms/after_first_paint.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <memory>

#include "gui/application/qt_internal.h"
#include "gui/forms/form.h"

namespace pelorin::gui {

namespace {

// Waits for the first paint of one window; runs the work once, from the event loop.
class FirstPaintWait : public QObject {
 public:
  FirstPaintWait(QWidget* window, std::function<void()> work, int fallback_ms)
      : QObject(window), window_(window), work_(std::move(work)) {
    window->installEventFilter(this);
    QTimer::singleShot(fallback_ms, this, [this] { Start(); });
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == window_ && event->type() == QEvent::Paint) {
      window_->removeEventFilter(this);
      // After the paint has ended and reached the screen.
      QTimer::singleShot(0, this, [this] { Start(); });
    }
    return false;
  }

 private:
  void Start() {
    if (!work_) return;
    std::function<void()> work = std::move(work_);
    work_ = nullptr;
    if (window_ != nullptr) window_->removeEventFilter(this);
    deleteLater();
    detail::Guarded(work);
  }

  QPointer<QWidget> window_;
  std::function<void()> work_;
};

}  // namespace

void RunAfterFirstPaint(Form& form, std::function<void()> work, int fallback_ms) {
  QWidget* window = form.Native();
  if (window == nullptr || !window->isVisible() || window->testAttribute(Qt::WA_Mapped)) {
    work();
    return;
  }
  new FirstPaintWait(window, std::move(work), fallback_ms);
}

}  // namespace pelorin::gui
