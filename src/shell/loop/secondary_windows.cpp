#include "shell/loop/secondary_windows.h"

#include <vector>

#include "gui/application/application.h"
#include "gui/forms/form.h"
#include "gui/services/editor_services.h"
#include "gui/services/service_registry.h"
#include "shell/mainwindow/applet.h"
#include "shell/mainwindow/main_form.h"
#include "shell/program/shell_state.h"

namespace pelorin::shell {

namespace {
// The tag of a hidden window that was the last one in the stacking order.
constexpr intptr_t kBottomOfOrder = 1;
}  // namespace

void HideAllForms() {
  if (MainForm() == nullptr || ShellRunState().AllFormsHidden) {
    return;
  }
  ShellRunState().AllFormsHidden = true;
  ShellRunState().AppWasHidden = Applet() == nullptr || !Applet()->Visible();
  // The stacking order is taken as the order in which the windows were made.
  std::vector<gui::Form*> visible;
  for (gui::Form* form : gui::Application::Forms()) {
    if (form->Visible()) {
      visible.push_back(form);
    }
  }
  for (size_t i = 0; i < visible.size(); ++i) {
    visible[i]->SetTag(i + 1 < visible.size() ? reinterpret_cast<intptr_t>(visible[i + 1])
                                              : kBottomOfOrder);
    visible[i]->Hide();
  }
}

void RestoreHiddenForms() {
  const std::vector<gui::Form*> forms = gui::Application::Forms();
  // From the bottom of the order up, so that each window comes back above the one in its tag.
  for (auto it = forms.rbegin(); it != forms.rend(); ++it) {
    gui::Form* form = *it;
    if (form->Tag() != 0) {
      form->SetTag(0);
      form->ShowInactive();
    }
  }
  ShellRunState().AllFormsHidden = false;
  ShellRunState().AppWasHidden = false;
}

bool CloseSecondaryWindows() {
  const std::vector<gui::Form*> forms = gui::Application::Forms();
  const gui::Form* main_window = MainForm() != nullptr ? MainForm()->Ui().Form : nullptr;
  const gui::EditorServices* editors = gui::Services().editors;
  bool ended = false;
  for (auto it = forms.rbegin(); it != forms.rend(); ++it) {
    gui::Form* form = *it;
    if (form == main_window || form->ModalResult() != gui::kModalNone) {
      continue;
    }
    const bool keep_edits = editors != nullptr && editors->KeepsEditsWhenEndedByProgram(*form);
    form->SetModalResult(keep_edits ? gui::kModalOk : gui::kModalCancel);
    ended = true;
  }
  return ended;
}

}  // namespace pelorin::shell
