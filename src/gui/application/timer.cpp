/*
 * Wraps a repeating QTimer whose timeout calls Fire, which runs OnTimer under Guarded.
 * Construction sets the interval but leaves the timer stopped until SetEnabled(true).
 */
#include "gui/application/timer.h"

#include <QTimer>

#include "gui/application/qt_internal.h"

namespace pelorin::gui {

Timer::Timer(int interval_ms) : timer_(std::make_unique<QTimer>()) {
  timer_->setInterval(interval_ms);
  timer_->setSingleShot(false);
  QObject::connect(timer_.get(), &QTimer::timeout, timer_.get(), [this] { Fire(); });
}

Timer::~Timer() = default;

int Timer::Interval() const { return timer_->interval(); }

void Timer::SetInterval(int interval_ms) { timer_->setInterval(interval_ms); }

bool Timer::Enabled() const { return timer_->isActive(); }

void Timer::SetEnabled(bool enabled) {
  if (enabled) {
    // Starting a running timer restarts its interval, so enabling it again postpones the next
    // tick.
    timer_->start();
  } else {
    timer_->stop();
  }
}

void Timer::Fire() {
  detail::Guarded([this] {
    if (OnTimer) {
      OnTimer(*this);
    }
  });
}

}  // namespace pelorin::gui
