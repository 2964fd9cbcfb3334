#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "crypto/exception.h"
#include "database/streams/progress.h"

namespace pelorin {

namespace gui {
class Button;
class Form;
class Label;
class ProgressBar;
}  // namespace gui

// The small window of a long operation that can be stopped. While it is shown every other
// window of the program is disabled; Cancel, Return, Escape and closing the window only disable
// the Cancel button (the window stays up), which the running operation polls.
struct TProgressWindow {
  std::unique_ptr<gui::Form> Form;
  gui::Button* CancelButton = nullptr;
  gui::ProgressBar* ProgressBar = nullptr;
  gui::Label* StatusLabel = nullptr;
  // The windows it disabled when it was shown (restored when it is hidden).
  std::vector<gui::Form*> DisabledWindows;
  // The window that was in front when it was made (brought back when it is hidden).
  gui::Form* Foreground = nullptr;

  TProgressWindow();
  ~TProgressWindow();
  TProgressWindow(const TProgressWindow&) = delete;
  TProgressWindow& operator=(const TProgressWindow&) = delete;

  // True once the user asked to stop (the Cancel button is disabled); cannot be withdrawn.
  bool CancelRequested() const;
};

// Builds the hidden, prepared progress window; `parent` is where it centres (the active window or
// the screen when it is nullptr). The caller sets caption, label and bar, shows and hides the
// form, polls CancelRequested and frees the object.
std::unique_ptr<TProgressWindow> NewProgressWindow(gui::Form* parent);

// What a cancelled operation raises: "User canceled.".
class UserCanceledError : public Exception {
 public:
  UserCanceledError();
};

// The receiver of an engine's progress reports (value, text, mode): kStart (value is the
// maximum, text the caption; the window stays hidden), kMove (value is the position, text the
// current item, shortened with a path ellipsis to the label; the window shows at the first step
// and the wait cursor goes), kEnd (the window goes). After every start or step the pending
// messages are handled, and when the user has asked to stop, UserCanceledError is raised, which
// aborts the engine operation in progress.
class ProgressDisplay {
 public:
  ProgressDisplay() = default;
  ~ProgressDisplay();
  ProgressDisplay(const ProgressDisplay&) = delete;
  ProgressDisplay& operator=(const ProgressDisplay&) = delete;

  void Report(int32_t value, const std::string& text, ProgressMode mode);
  // A report of the engine's event (TPwdProgressEvent).
  void operator()(int32_t value, const std::string& text, ProgressMode mode) {
    Report(value, text, mode);
  }
  // The window while an operation runs, else nullptr.
  TProgressWindow* Window() const { return window_.get(); }

 private:
  std::unique_ptr<TProgressWindow> window_;
};

}  // namespace pelorin
