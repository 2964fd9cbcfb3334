#pragma once

#include <functional>
#include <memory>

#include "gui/controls/control.h"

class QTimer;

namespace pelorin::gui {

// A repeating timer on the GUI thread. Its ticks come from the message loop, so a tick never
// interrupts a handler.
class Timer : public Component {
 public:
  explicit Timer(int interval_ms);
  ~Timer() override;
  int Interval() const;
  void SetInterval(int interval_ms);
  bool Enabled() const;
  void SetEnabled(bool enabled);
  std::function<void(Timer&)> OnTimer;
  // Runs one tick now (tests use it instead of waiting).
  void Fire();

 private:
  std::unique_ptr<QTimer> timer_;
};

// A timer owned by `owner`, not yet enabled.
inline Timer* NewTimer(Control& owner, int interval_ms) {
  return owner.Own(std::make_unique<Timer>(interval_ms));
}

}  // namespace pelorin::gui
