#include "shell/mainwindow/applet.h"

#include "gui/forms/form.h"
#include "shell/mainwindow/main_form.h"

namespace pelorin::shell {

namespace {

TApplet* running_applet = nullptr;

}  // namespace

TApplet* Applet() { return running_applet; }

void SetApplet(TApplet* applet) { running_applet = applet; }

TApplet::TApplet() = default;

TApplet::~TApplet() {
  // The main window goes first: its destruction handler still sees the application object.
  main_form_.reset();
  if (running_applet == this) {
    running_applet = nullptr;
  }
}

void TApplet::AdoptMainForm(std::unique_ptr<TMainForm> main_form) {
  main_form_ = std::move(main_form);
}

gui::Form* TApplet::AppWindow() const {
  return main_form_ != nullptr ? main_form_->Ui().Form : nullptr;
}

}  // namespace pelorin::shell
