/*
 * Runs a nested event loop that sleeps until events arrive and rechecks its two exit conditions
 * after each batch.
 */
#include "gui/application/message_wait.h"

#include <QEventLoop>

#include "gui/application/application.h"

namespace pelorin::gui {

bool HandleMessagesUntil(const std::function<bool()>& done) {
  QEventLoop loop;
  for (;;) {
    // Asked before termination is checked, so a condition already met wins.
    if (done()) return true;
    const Application* app = Application::Current();
    if (app == nullptr || app->Terminated()) return false;
    loop.processEvents(QEventLoop::WaitForMoreEvents);
  }
}

}  // namespace pelorin::gui
