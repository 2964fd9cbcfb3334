#include <memory>
#include <string>
#include <string_view>

#include "database/file/pwd_base.h"
#include "database/items/fields.h"
#include "database/items/pwd_folder.h"
#include "database/items/pwd_password.h"
#include "gui/application/wait_cursor.h"
#include "gui/dialogs/message_box.h"
#include "gui/languages/resource_strings.h"
#include "integration/forms/form_data.h"
#include "integration/requests/hook_request.h"
#include "integration/requests/request_shell.h"
#include "integration/requests/request_wizard.h"
#include "integration/requests/stored_forms_change.h"
#include "integration/requests/web_form_values.h"

namespace pelorin {
namespace {

// The display text of the record's field, empty when the record has no such field.
std::string FieldText(const TPwdField* field) {
  return field != nullptr ? field->GetDisplayText() : std::string();
}

// The values the record window starts with: the page title for the title field and the page
// address for the URL field where the chosen record has none, then the inputs bound to fields.
std::string InitialValues(const TFormData& form, const RequestWizard& wizard) {
  TPwdFolder& folder = *wizard.Folder();
  TPwdPassword* record = wizard.Record();
  TPwdFieldsList* folder_fields = folder.GetFields();
  TPwdFieldsList* record_fields = record != nullptr ? record->GetFields() : nullptr;
  ValuesText values;
  if (!form.Title.empty() && folder_fields != nullptr) {
    const TPwdField* title = folder_fields->GetTitleField();
    if (title != nullptr &&
        (record_fields == nullptr || FieldText(record_fields->GetTitleField()).empty())) {
      values.Add(title->Name(), form.Title);
    }
  }
  if (!form.Address.empty() && folder_fields != nullptr) {
    const TPwdField* url = folder_fields->FindByKind(kKindUrl);
    if (url != nullptr &&
        (record_fields == nullptr || FieldText(record_fields->FindByKind(kKindUrl)).empty())) {
      values.Add(url->Name(), form.Address);
    }
  }
  for (const RequestWizard::FieldChoice& choice : wizard.FieldChoices()) {
    values.Add(choice.field_name, choice.input->Value);
  }
  return values.Take();
}

}  // namespace

void SaveWebFormAsRecord(TFormData& form) {
  const bool quiet_requested = form.Quiet;
  gui::ShellServices& shell = RequestShell();
  BeginWait();
  if (!form.Quiet) {
    shell.HideAllForms();
    shell.ActivateAppHandshake(true);
  }
  std::unique_ptr<RequestWizard> wizard = RunRequestWizard(form, WizardMode::kSave);
  if (wizard == nullptr) return;
  TPwdFolder* folder = wizard->Folder();
  if (folder == nullptr) return;

  TPwdPassword* chosen = wizard->Record();
  // An existing record is stored without its window when the browser side asked for quiet and
  // the wizard kept it so (or asks anyway, having asked its own question).
  const bool quiet = quiet_requested && (form.Quiet || wizard->AskAnyway()) && chosen != nullptr;
  const std::string values = InitialValues(form, *wizard);
  // Taken now: the record window and the re-read below may free the chosen record's forms.
  const StoredFormRef target_ref = StoredFormRefOf(chosen, wizard->TargetForm());
  TPwdPassword* record =
      shell.EditRecordWithValues(chosen != nullptr, values, *folder, chosen, quiet);
  if (record == nullptr) return;
  TPwdBase* base = record->GetBase();
  if (base == nullptr) return;
  const std::string database_name = base->Name();
  const bool stored = ChangeStoredForms(*record, ListSelection::kKeep, [&](TPwdPassword& found) {
    wizard->StoreFieldBindings(BindingsTarget(found, target_ref));
  });
  if (stored && !quiet) {
    MsgBox(FormatText(LoadResString("Data was successfully saved into database '%s'."),
                      {database_name}),
           MB_ICONINFORMATION);
  }
}

}  // namespace pelorin
