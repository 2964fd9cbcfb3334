/*
 * Builds the search dialog and handles its OK button. SearchDialog creates the form and its
 * controls, while Confirm decides how the modal run ends and stores the entered values first. The
 * caller fills the controls before the run and reads them after it, as long as the dialog object
 * lives.
 */
#include "shell/search/search_dialog.h"

#include <string>

#include "gui/controls/button.h"
#include "gui/controls/edit.h"
#include "gui/controls/label.h"
#include "gui/dialogs/prepare_dialog.h"
#include "gui/forms/form.h"
#include "gui/languages/resource_strings.h"
#include "platform/settings/settings_store.h"
#include "shell/opening/password_dialog_layout.h"
#include "shell/search/search_state.h"

namespace pelorin::shell {

namespace {
constexpr int kClientWidth = 329;
constexpr int kClientHeight = 132;
constexpr int kMargin = 8;
}  // namespace

void TSearchDialog::Confirm() {
  const std::string text = TextEdit->Text();
  // Leaving before the store is opened keeps the previously stored text and options.
  if (text.empty()) {
    Form->SetModalResult(gui::kModalCancel);
    return;
  }
  SettingsGroup group(true);
  // A store that does not open only skips the writing; the dialog still ends with OK, so the
  // search can run with the values in the controls.
  if (group) {
    SettingsStore& store = AppSettings();
    store.WriteString(kSearchSection, kSearchTextKey, text);
    store.WriteBool(kSearchSection, kSearchCaseSensitiveKey, CaseSensitiveBox->Checked());
    store.WriteBool(kSearchSection, kSearchAllBasesKey, AllBasesBox->Checked());
  }
  Form->SetModalResult(gui::kModalOk);
}

std::unique_ptr<TSearchDialog> SearchDialog(gui::Form* owner) {
  auto d = std::make_unique<TSearchDialog>();
  d->Form = NewPasswordDialogForm(owner, LoadResString("Search"), kClientWidth, kClientHeight);
  gui::Form& form = *d->Form;
  d->TextLabel = gui::NewLabel(form, LoadResString("Text to find:"));
  d->TextLabel->SetAutoSize(true);
  d->TextLabel->SetPosition(kMargin, kMargin);
  d->TextEdit = gui::NewEdit(form);
  // One margin on each side: 329 - 2 * 8 = 313 wide.
  d->TextEdit->SetBounds(kMargin, 26, kClientWidth - 2 * kMargin, kPasswordEditHeight);
  d->TextEdit->SetMaxLength(kSearchTextMaxLength);
  d->CaseSensitiveBox = gui::NewCheckBox(form, LoadResString("Case sensitive"));
  d->CaseSensitiveBox->SetBounds(kMargin, 56, kClientWidth - 2 * kMargin, 17);
  d->AllBasesBox = gui::NewCheckBox(form, LoadResString("Search in all opened databases"));
  d->AllBasesBox->SetBounds(kMargin, 78, kClientWidth - 2 * kMargin, 17);
  const OkCancelButtons buttons =
      NewOkCancelButtons(form, kClientWidth - kMargin - 84 - kPasswordButtonWidth, 102);
  d->OkButton = buttons.ok;
  d->CancelButton = buttons.cancel;
  // The handler needs the object's address, which stays the same when the unique_ptr is returned
  // to the caller.
  TSearchDialog* raw = d.get();
  d->OkButton->OnClick = [raw](gui::Control&) { raw->Confirm(); };
  PrepareDialog(form, true);
  form.SetActiveControl(d->TextEdit);
  return d;
}

}  // namespace pelorin::shell
