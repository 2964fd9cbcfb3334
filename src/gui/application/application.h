#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "gui/application/messages.h"

class QApplication;

namespace pelorin::gui {

class Form;

namespace detail {
class ApplicationFilter;
}

// The GUI application: one per process, made before the first window. It runs the message loop,
// owns the application-wide message hook and the handler of exceptions that escape handlers.
class Application {
 public:
  // Makes the Qt application. Only one Application may exist at a time.
  Application();
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  static Application* Current();

  // The message loop: handles messages until Terminate; after each batch, when the queue has
  // been emptied, runs `idle_step` (the main window brings its commands up to date there).
  // Returns the exit code given to Terminate.
  int Run(const std::function<void()>& idle_step = {});
  // Ends the message loop (what WM_QUIT does) and every modal run inside it.
  void Terminate(int exit_code = 0);
  // Terminate for a request from outside (a termination signal), which may come before the
  // message loop runs, while start-up still works or shows a message: the modal runs of that
  // moment end, and the next Run returns at once with `exit_code`.
  void RequestTermination(int exit_code = 0);
  bool Terminated() const { return terminated_; }
  // Takes an ended loop back, so that modal runs and waits handle messages again, as a new Run
  // would: for a process that goes on after its program asked to end (the GUI tests, which run
  // one after another in one application).
  void Resume();
  // The exit code given to the last Terminate.
  int ExitCode() const { return exit_code_; }
  // Handles the messages that are waiting now and returns.
  void ProcessMessages();
  // Runs `call` on the GUI thread once the messages waiting now have been handled (after the
  // current handler and the commands it runs have returned); an exception goes to the handler
  // below.
  void PostCall(std::function<void()> call);

  // A function called for every message that reaches a window of the program before that window
  // handles it: posted and sent window messages, and keyboard and mouse input as WM_KEYDOWN ..
  // WM_MOUSEWHEEL (wparam = virtual key for keys). Returning true ends the handling there (the
  // result set in the message goes back to a sender). Returns the hook it replaces.
  using MessageHook = std::function<bool(Message&)>;
  MessageHook SetMessageHook(MessageHook hook);
  bool CallMessageHook(Message& message);

  // Handles exceptions that escape event handlers and the idle step. The default resets the
  // wait cursor and shows the error box with the exception's message; the program goes on.
  using ExceptionHandler = std::function<void(std::exception_ptr)>;
  static ExceptionHandler SetExceptionHandler(ExceptionHandler handler);
  static void HandleException(std::exception_ptr error);

  // The forms that exist, in the order they were made.
  static std::vector<Form*> Forms();
  // The form that has the keyboard focus, or nullptr.
  static Form* ActiveForm();

  QApplication* Native() const { return app_.get(); }

 private:
  std::unique_ptr<QApplication> app_;
  std::unique_ptr<detail::ApplicationFilter> filter_;
  MessageHook hook_;
  bool terminated_ = false;
  int exit_code_ = 0;
  int running_ = 0;  // Runs under way
  bool termination_pending_ = false;
};

}  // namespace pelorin::gui
