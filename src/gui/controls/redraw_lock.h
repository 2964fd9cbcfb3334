#pragma once

namespace pelorin::gui {

class Control;

// Stops a control's repainting for the life of the object (or until End), then repaints it
// once. Inactive when constructed with active = false. Nests: only the outermost lock that
// stopped the repainting starts it again.
class RedrawLock {
 public:
  RedrawLock(Control& control, bool active);
  ~RedrawLock() { End(); }
  RedrawLock(const RedrawLock&) = delete;
  RedrawLock& operator=(const RedrawLock&) = delete;
  void End();

 private:
  Control* control_ = nullptr;
};

}  // namespace pelorin::gui
