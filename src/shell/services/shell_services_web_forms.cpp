// The shell's side of the browser requests: hiding and restoring the program's windows, the
// foreground hand-over, the record window over a values text and saving.

#include <unistd.h>

#include "shell/databases/edit_record.h"
#include "shell/databases/save_database.h"
#include "shell/loop/foreground_handover.h"
#include "shell/loop/secondary_windows.h"
#include "shell/mainwindow/applet.h"
#include "shell/mainwindow/main_form.h"
#include "shell/mainwindow/main_form_handlers.h"
#include "shell/program/shell_state.h"
#include "shell/services/shell_services_impl.h"

namespace pelorin::shell {

void ShellServicesImpl::HideAllForms() { shell::HideAllForms(); }

void ShellServicesImpl::ClearHiddenFormsState() {
  // Windows hidden by an earlier request were shown again at its end; only the flags remain.
  if (!ShellRunState().AllFormsHidden) ShellRunState().AppWasHidden = false;
}

void ShellServicesImpl::HideAppIfItWasHidden() {
  if (ShellRunState().AppWasHidden && Applet() != nullptr) Applet()->SetVisible(false);
}

void ShellServicesImpl::RestoreHiddenForms() {
  if (ShellRunState().AllFormsHidden) shell::RestoreHiddenForms();
}

void ShellServicesImpl::ActivateAppHandshake(bool with_app_window) {
  // The window system gives no handle of our window that another process could use; the
  // browser side is told which program asks for the foreground by its process id.
  shell::ActivateAppHandshake(with_app_window ? static_cast<intptr_t>(::getpid()) : 0);
}

void ShellServicesImpl::SetHookTargetWindow(uint32_t window) {
  shell::ShellRunState().HookTargetWindow = static_cast<intptr_t>(window);
}

void ShellServicesImpl::RefreshTreeSelection() {
  if (shell::MainForm() != nullptr && Handlers().TreeSelectionChange) {
    Handlers().TreeSelectionChange(*shell::MainForm());
  }
}

TPwdPassword* ShellServicesImpl::EditRecordWithValues(bool existing, const std::string& values,
                                                      TPwdFolder& folder, TPwdPassword* record,
                                                      bool quiet) {
  TMainForm* main = shell::MainForm();
  return EditRecord(existing ? EditMode::kEdit : EditMode::kCreate, values, &folder, nullptr,
                    quiet ? DialogChoice::kNoDialog : DialogChoice::kShowDialog, record,
                    main != nullptr ? main->Ui().RecordList : nullptr,
                    main != nullptr ? main->Ui().Tree : nullptr);
}

}  // namespace pelorin::shell
