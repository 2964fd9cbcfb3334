/*
 * Builds the form that asks whether a backup should replace an existing database or become a new
 * one. Controls are created from the outside in: the form, the group box, then the labels and
 * radio buttons inside it. The message and both dates start empty, and pointers to them are
 * returned for the caller to fill.
 */
#include "shell/backup/restore_dialog.h"

#include "gui/controls/button.h"
#include "gui/controls/label.h"
#include "gui/controls/panel.h"
#include "gui/dialogs/prepare_dialog.h"
#include "gui/forms/form.h"
#include "gui/languages/resource_strings.h"
#include "shell/opening/password_dialog_layout.h"

namespace pelorin::shell {

namespace {

// For captions the caller never changes, so no pointer to them is kept; the label sizes itself to
// the loaded text.
gui::Label* NewFixedLabel(gui::Control& parent, const char* text, int left, int top) {
  gui::Label* label = gui::NewLabel(parent, LoadResString(text));
  label->SetAutoSize(true);
  label->SetPosition(left, top);
  return label;
}

// The dates form a column whose right edge is 272 + 109 = 381, the same as the message's (12 +
// 369) and the radio buttons' (36 + 345).
gui::Label* NewDateLabel(gui::Control& parent, int top) {
  gui::Label* label = gui::NewLabel(parent, "");
  label->SetBounds(272, top, 109, 17);
  return label;
}

}  // namespace

std::unique_ptr<TRestoreDialog> NewRestoreDialog(gui::Form* parent) {
  auto d = std::make_unique<TRestoreDialog>();
  // The dialog frame of the password dialogs: fixed size, no minimise or maximise box.
  d->Form = NewPasswordDialogForm(parent, LoadResString("Database restore"), 409, 243);
  gui::Form& form = *d->Form;
  d->Group = gui::NewGroupBox(form, "");
  d->Group->SetBounds(8, 4, 393, 201);
  gui::GroupBox& group = *d->Group;
  d->MessageLabel = gui::NewWordWrapLabel(group, "");
  d->MessageLabel->SetBounds(12, 20, 369, 49);
  NewFixedLabel(group, "Existing database was modified:", 12, 72);
  d->ExistingDateLabel = NewDateLabel(group, 72);
  NewFixedLabel(group, "Backup was modified:", 12, 92);
  d->BackupDateLabel = NewDateLabel(group, 92);
  NewFixedLabel(group, "How the restore should be performed?", 12, 124);
  d->OverExistingRadio =
      gui::NewRadioButton(group, LoadResString("Restore backup over existing database"));
  d->OverExistingRadio->SetBounds(36, 148, 345, 17);
  // The choice is preset, so one of the two radio buttons is already checked when the caller reads
  // them.
  d->OverExistingRadio->SetChecked(true);
  d->AsNewRadio = gui::NewRadioButton(group, LoadResString("Restore backup as new database"));
  d->AsNewRadio->SetBounds(36, 168, 345, 17);
  const OkCancelButtons buttons = NewOkCancelButtons(form, 243, 213);
  d->OkButton = buttons.ok;
  d->OkButton->SetModalResultOnClick(gui::kModalOk);
  d->CancelButton = buttons.cancel;
  PrepareDialog(form, true);
  form.SetActiveControl(d->OverExistingRadio);
  return d;
}

}  // namespace pelorin::shell
