/*
 * Moves work to the GUI thread and lets that thread process events during a long wait, with the
 * application object's thread as the reference for both.
 */
#include "gui/application/gui_thread.h"

#include <QCoreApplication>
#include <QThread>

#include "gui/application/application.h"

namespace pelorin::gui {

bool IsGuiThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app != nullptr && QThread::currentThread() == app->thread();
}

void RunOnGuiThread(std::function<void()> task) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return;
  // Queued even when the caller is on the GUI thread, so the task does not run inside the caller.
  QMetaObject::invokeMethod(
      app,
      [task = std::move(task)] {
        try {
          task();
        } catch (...) {
          Application::HandleException(std::current_exception());
        }
      },
      Qt::QueuedConnection);
}

bool PumpPendingMessages(bool paint_only) {
  Application* app = Application::Current();
  if (app == nullptr) return true;
  // Other threads skip the pumping but still learn whether to stop.
  if (!IsGuiThread()) return !app->Terminated();
  QCoreApplication::processEvents(paint_only ? QEventLoop::ExcludeUserInputEvents |
                                                   QEventLoop::ExcludeSocketNotifiers
                                             : QEventLoop::AllEvents);
  return !app->Terminated();
}

}  // namespace pelorin::gui
