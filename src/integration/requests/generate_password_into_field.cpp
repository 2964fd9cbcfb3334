/*
 * Lets the user generate a password for the focused field of a form and sends it to that window.
 * The program's own forms are hidden and it is activated before the dialog opens; cancelling sends
 * nothing.
 */
#include <memory>
#include <string>

#include "gui/application/wait_cursor.h"
#include "gui/dialogs/message_box.h"
#include "gui/forms/form.h"
#include "gui/languages/resource_strings.h"
#include "gui/services/editor_services.h"
#include "gui/services/service_registry.h"
#include "integration/forms/form_data.h"
#include "integration/requests/hook_request.h"
#include "integration/requests/request_shell.h"

namespace pelorin {

void GeneratePasswordIntoField(TFormData& form) {
  gui::ShellServices& shell = RequestShell();
  shell.HideAllForms();
  shell.ActivateAppHandshake(true);
  if (form.FocusedName.empty()) {
    MsgBox(LoadResString("No focused element."), MB_ICONHAND);
    return;
  }
  gui::EditorServices* editors = gui::Services().editors;
  if (editors == nullptr) gui::RaiseServiceMissing("ShowPasswordGenerator");
  BeginWait();
  std::unique_ptr<gui::PasswordGeneratorDialog> dialog =
      editors->ShowPasswordGenerator(shell.MainForm());
  // The wait ends before the modal dialog runs, as the user has to work in it.
  EndWait();
  if (dialog->DialogForm().ShowModal() != gui::kModalOk) return;
  // The field is looked up by name; without a match nothing is sent.
  TEditFieldInfo* input = form.FindFieldByName(form.FocusedName);
  if (input == nullptr) return;
  input->Value = std::string(dialog->Password().view());
  SendFormDataToWindow(form, FillSource::kGeneratedPassword);
}

}  // namespace pelorin
