#include "gui/application/outermost_loop.h"

#include "gui/application/outermost_loop_application.h"
#include "gui/forms/form.h"

namespace pelorin::gui {

namespace {
int delivery_depth = 0;
}  // namespace

namespace detail {

int EventDeliveryDepth() { return delivery_depth; }

bool DepthCountingApplication::notify(QObject* receiver, QEvent* event) {
  // Restored on every path: an exception never crosses Qt's delivery, but a handler may end
  // the loop from inside.
  struct Depth {
    Depth() { ++delivery_depth; }
    ~Depth() { --delivery_depth; }
    Depth(const Depth&) = delete;
    Depth& operator=(const Depth&) = delete;
  } depth;
  return QApplication::notify(receiver, event);
}

}  // namespace detail

bool InOutermostLoop() { return ModalDepth() == 0 && delivery_depth == 0; }

}  // namespace pelorin::gui
