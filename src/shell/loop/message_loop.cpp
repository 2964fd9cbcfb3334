#include "shell/loop/message_loop.h"

#include "gui/application/application.h"
#include "gui/application/messages.h"
#include "gui/forms/form.h"
#include "shell/mainwindow/applet.h"
#include "shell/mainwindow/main_form.h"
#include "shell/mainwindow/main_form_handlers.h"

namespace pelorin::shell {

void RunModalLoop(std::unique_ptr<TApplet>& applet) {
  gui::Application* app = gui::Application::Current();
  if (applet != nullptr && app != nullptr) {
    applet->SetRunning(true);
    SetApplet(applet.get());
    // The idle step and every handler run under the application's exception handler, which
    // resets the wait cursor and shows the error; the loop goes on.
    app->Run([] {
      if (MainForm() != nullptr && Handlers().UpdateActions) {
        Handlers().UpdateActions(*MainForm());
      }
    });
  }
  if (applet != nullptr) {
    EndModalLoop(applet);
  }
}

void EndModalLoop(std::unique_ptr<TApplet>& applet) {
  gui::Application* app = gui::Application::Current();
  const bool was_terminated = app == nullptr || app->Terminated();
  if (app != nullptr && !was_terminated) {
    app->Terminate();
  }
  if (applet != nullptr) {
    applet->SetRunning(false);
  }
  SetApplet(nullptr);
  if (applet == nullptr) {
    return;
  }
  std::unique_ptr<TApplet> object = std::move(applet);
  if (!was_terminated) {
    app->ProcessMessages();
    if (gui::Form* window = object->AppWindow()) {
      window->SendMessage(gui::WM_CLOSE);
    }
  }
  object.reset();
}

}  // namespace pelorin::shell
