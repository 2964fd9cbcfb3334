/*
 * Delivers a message to the application window, or straight to the application's message hook
 * while there is no window; posting is the same send, run later on the GUI thread.
 */
#include "shell/mainwindow/app_messages.h"

#include "gui/application/application.h"
#include "gui/application/gui_thread.h"
#include "gui/application/messages.h"
#include "gui/forms/form.h"
#include "shell/mainwindow/applet.h"

namespace pelorin::shell {

intptr_t SendAppMessage(uint32_t msg, intptr_t wparam, intptr_t lparam) {
  if (Applet() != nullptr && Applet()->AppWindow() != nullptr) {
    return Applet()->AppWindow()->SendMessage(msg, wparam, lparam);
  }
  gui::Message message{nullptr, msg, wparam, lparam, 0};
  if (gui::Application* app = gui::Application::Current()) app->CallMessageHook(message);
  return message.result;
}

void PostAppMessage(uint32_t msg, intptr_t wparam, intptr_t lparam) {
  // The values are copied into the task and the window is looked up when it runs, so it may be
  // gone by then.
  gui::RunOnGuiThread([msg, wparam, lparam] { SendAppMessage(msg, wparam, lparam); });
}

}  // namespace pelorin::shell
