#pragma once

#include <functional>
#include <memory>

namespace pelorin::gui {
class Form;
}

namespace pelorin::shell {

class TMainForm;

// The application object: the owner of the program's windows and the state that belongs to the
// application as a whole rather than to the main window. The GUI has one top-level window for
// both, so the application's own view of it is kept here in flags of its own: whether the
// application window is shown, whether it has a taskbar button, whether it is minimised. The
// tray, minimising and closing code sets them; the loop and the hand-over read them.
class TApplet {
 public:
  TApplet();
  ~TApplet();
  TApplet(const TApplet&) = delete;
  TApplet& operator=(const TApplet&) = delete;

  // Takes the main window NewMainForm made (freed with the application object); the window is
  // reached as MainForm() (shell/mainwindow/main_form.h), never through this object.
  void AdoptMainForm(std::unique_ptr<TMainForm> main_form);
  // The form that stands for the application window (the main window's form), or nullptr.
  gui::Form* AppWindow() const;

  // The application window's own state.
  bool Visible() const { return visible_; }
  void SetVisible(bool visible) { visible_ = visible; }
  bool TaskbarButton() const { return taskbar_button_; }
  void SetTaskbarButton(bool on) { taskbar_button_ = on; }
  bool Minimized() const { return minimized_; }
  void SetMinimized(bool minimized) { minimized_ = minimized; }
  // Minimising starts at the main window (its place is taken by the application window).
  bool MinimizeToMainWindow() const { return minimize_to_main_window_; }
  void SetMinimizeToMainWindow(bool on) { minimize_to_main_window_ = on; }

  // The loop's flags.
  bool Running() const { return running_; }
  void SetRunning(bool running) { running_ = running; }

  // Events of the application window.
  std::function<void(TApplet&, bool& allow)> OnCloseQuery;
  std::function<void(TApplet&)> OnSessionEnd;  // the desktop session ends
  std::function<void(TApplet&)> OnMinimize;
  std::function<void(TApplet&)> OnRestore;

 private:
  std::unique_ptr<TMainForm> main_form_;
  bool visible_ = false;
  bool taskbar_button_ = true;
  bool minimized_ = false;
  bool minimize_to_main_window_ = false;
  bool running_ = false;
};

// The application object while the program runs (set by the loop, nullptr before and after).
// The loop runs on the GUI thread, and only that thread may call these.
TApplet* Applet();
// Makes `applet` the running application object (nullptr: none); the loop sets it, and the
// object clears it when it goes.
void SetApplet(TApplet* applet);

}  // namespace pelorin::shell
