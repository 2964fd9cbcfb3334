#include "gui/dialogs/progress_window.h"

#include <QWidget>
#include <algorithm>

#include "gui/application/application.h"
#include "gui/application/wait_cursor.h"
#include "gui/controls/button.h"
#include "gui/controls/label.h"
#include "gui/controls/progress_bar.h"
#include "gui/dialogs/prepare_dialog.h"
#include "gui/drawing/canvas.h"
#include "gui/forms/form.h"
#include "gui/languages/resource_strings.h"

namespace pelorin {

namespace {

bool FormExists(const gui::Form* form) {
  const std::vector<gui::Form*> forms = gui::Application::Forms();
  return form != nullptr && std::find(forms.begin(), forms.end(), form) != forms.end();
}

void RequestCancel(TProgressWindow& w) {
  if (w.CancelButton != nullptr) {
    w.CancelButton->SetEnabled(false);
  }
}

// Shown: every other enabled window of the program is disabled and remembered.
void DisableOthers(TProgressWindow& w) {
  if (!w.DisabledWindows.empty()) {
    return;
  }
  for (gui::Form* form : gui::Application::Forms()) {
    if (form != w.Form.get() && form->Enabled()) {
      form->SetEnabled(false);
      w.DisabledWindows.push_back(form);
    }
  }
  w.Form->SetEnabled(true);
}

// Hidden: the remembered windows are enabled again and the window that was in front comes back.
void RestoreOthers(TProgressWindow& w) {
  for (gui::Form* form : w.DisabledWindows) {
    if (FormExists(form)) {
      form->SetEnabled(true);
    }
  }
  w.DisabledWindows.clear();
  if (FormExists(w.Foreground) && w.Foreground->Visible()) {
    w.Foreground->BringToFront();
  }
}

}  // namespace

TProgressWindow::TProgressWindow() = default;

TProgressWindow::~TProgressWindow() {
  if (Form != nullptr) {
    Form->OnShow = nullptr;
    Form->OnHide = nullptr;
    RestoreOthers(*this);
  }
}

bool TProgressWindow::CancelRequested() const {
  return CancelButton != nullptr && !CancelButton->Enabled();
}

std::unique_ptr<TProgressWindow> NewProgressWindow(gui::Form* parent) {
  auto w = std::make_unique<TProgressWindow>();
  w->Form = gui::NewForm(parent, LoadResString(" "));
  gui::Form& form = *w->Form;
  form.SetName("ProgressWindow");
  form.SetBorderStyle(gui::BorderStyle::kToolWindow);
  // No Close in the window's menu; a close request is refused and counts as a cancel request.
  form.SetCloseBox(false);
  form.SetMinimizeBox(false);
  form.SetMaximizeBox(false);
  form.SetClientSize(393, 86);
  form.SetFont(gui::FontSpec{"", 14});
  // Qt would keep a modal dialog under it from taking input; its own modality lets the Cancel
  // button work whatever runs behind it (it disables the other windows anyway).
  form.Native()->setWindowModality(Qt::ApplicationModal);
  TProgressWindow* raw = w.get();
  form.OnCloseQuery = [raw](gui::Form&, bool& allow) {
    allow = false;
    RequestCancel(*raw);
  };
  form.OnEscape = [raw](gui::Form&) {
    RequestCancel(*raw);
    return true;
  };

  w->StatusLabel = gui::NewLabel(form, "");
  w->StatusLabel->SetName("StatusLabel");
  w->StatusLabel->SetBounds(12, 12, 369, 14);
  w->CancelButton = gui::NewButton(form, LoadResString("Cancel"));
  w->CancelButton->SetName("CancelButton");
  w->CancelButton->SetBounds(159, 54, 75, 23);
  w->CancelButton->OnClick = [raw](gui::Control&) { RequestCancel(*raw); };
  form.SetDefaultButton(w->CancelButton);
  form.SetActiveControl(w->CancelButton);
  w->ProgressBar = gui::NewProgressBar(form);
  w->ProgressBar->SetName("ProgressBar");
  w->ProgressBar->SetBounds(12, 28, 369, 16);

  form.CenterOver(parent != nullptr ? parent : gui::Application::ActiveForm());
  w->Foreground = gui::Application::ActiveForm();
  PrepareDialog(form, true);

  form.OnShow = [raw](gui::Control&) { DisableOthers(*raw); };
  form.OnHide = [raw](gui::Control&) { RestoreOthers(*raw); };
  return w;
}

UserCanceledError::UserCanceledError() : Exception(LoadResString("User canceled.")) {}

ProgressDisplay::~ProgressDisplay() = default;

void ProgressDisplay::Report(int32_t value, const std::string& text, ProgressMode mode) {
  if (mode == ProgressMode::kEnd) {
    if (window_ != nullptr) {
      window_->Form->Hide();
      window_.reset();
    }
    return;
  }
  if (window_ == nullptr) {
    window_ = NewProgressWindow(nullptr);
  }
  TProgressWindow& w = *window_;
  if (mode == ProgressMode::kStart) {
    w.Form->SetCaption(text);
    w.StatusLabel->SetText("");
    w.ProgressBar->SetMaximum(value);
    w.ProgressBar->SetPosition(0);
  } else {
    w.StatusLabel->SetText(
        gui::ElideText(text, w.StatusLabel->Font(), w.StatusLabel->Width(), true));
    w.ProgressBar->SetPosition(value);
    if (!w.Form->Visible()) {
      w.Form->Show();
      // The window shows the progress; the wait cursor would only hide it.
      ResetBusy();
    }
  }
  if (gui::Application* app = gui::Application::Current()) {
    app->ProcessMessages();
  }
  if (window_ != nullptr && window_->CancelRequested()) {
    throw UserCanceledError();
  }
}

}  // namespace pelorin
