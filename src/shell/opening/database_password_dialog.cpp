/*
 * Builds the dialog that asks for a database's password, in one of two layouts chosen once by
 * whether the fingerprint agent runs. The controls are made at the panel layout's places and, with
 * the agent, ApplyAgentLayout shifts them afterwards, so it needs them all built. OK goes through
 * AcceptNonEmptyPassword. The labels are fitted at the first showing, when the caller has already
 * put the database's name into MessageLabel.
 */
#include "shell/opening/database_password_dialog.h"

#include "gui/controls/button.h"
#include "gui/controls/edit.h"
#include "gui/controls/label.h"
#include "gui/controls/paint_box.h"
#include "gui/controls/panel.h"
#include "gui/dialogs/prepare_dialog.h"
#include "gui/forms/form.h"
#include "gui/languages/resource_strings.h"
#include "shell/opening/password_dialog_layout.h"

namespace pelorin::shell {

namespace {

// The agent finds the password box by its place: the label stands above a wider box.
void ApplyAgentLayout(TDatabasePasswordDialog& d) {
  Widen(d.MessageLabel, kAgentWidening);
  Widen(d.HintLabel, kAgentWidening);
  // The box starts at the label's left edge and its right end moves out by the widening: 148 + 173
  // + 16 = 337, so from 68 it becomes 269 wide.
  const int right = d.PasswordEdit->Left() + d.PasswordEdit->Width() + kAgentWidening;
  d.PasswordEdit->SetBounds(d.PasswordLabel->Left(), d.PasswordEdit->Top(),
                            right - d.PasswordLabel->Left(), d.PasswordEdit->Height());
  // The tops of message, label, box and hint go from 20, 48, 44 and 72 to 12, 36, 56 and 88, which
  // puts the label above the box.
  MoveDown(d.PasswordEdit, 12);
  MoveDown(d.PasswordLabel, -12);
  MoveDown(d.MessageLabel, -8);
  MoveDown(d.HintLabel, 16);
}

}  // namespace

TDatabasePasswordDialog::~TDatabasePasswordDialog() {
  // PasswordEdit points at a control on the form, so the box must be emptied before the form is
  // reset.
  ClearPasswordBox(PasswordEdit);
  Form.reset();
}

std::unique_ptr<TDatabasePasswordDialog> AskDatabasePassword(gui::Form* owner) {
  auto d = std::make_unique<TDatabasePasswordDialog>();
  d->AgentRunning = FingerprintAgentRunning();
  d->Form = NewPasswordDialogForm(owner, LoadResString("Enter password"), 348, 155);
  gui::Form& form = *d->Form;
  if (!d->AgentRunning) {
    d->Panel = gui::NewPanel(form);
    d->Panel->SetBounds(8, 4, 333, 113);
  }
  gui::Control& parent = PanelOrForm(form, d->Panel);
  d->IconBox = NewKeyIconBox(parent, 12, 20);
  d->MessageLabel =
      gui::NewWordWrapLabel(parent, LoadResString("Please, enter password to open '%s' database."));
  d->MessageLabel->SetBounds(68, 20, 254, 14);
  d->PasswordLabel = gui::NewLabel(parent, LoadResString("Password:"));
  d->PasswordLabel->SetAutoSize(true);
  d->PasswordLabel->SetPosition(68, 48);
  d->PasswordEdit = NewPasswordBox(parent, 148, 44, 173);
  d->HintLabel = gui::NewWordWrapLabel(
      parent, LoadResString("The password is case-sensitive, so check the Caps Lock state."));
  d->HintLabel->SetBounds(68, 72, 253, 29);
  const OkCancelButtons buttons = NewOkCancelButtons(form, 182, 125);
  d->OkButton = buttons.ok;
  d->CancelButton = buttons.cancel;
  if (d->AgentRunning) {
    ApplyAgentLayout(*d);
  }
  d->MessageLabel->SetName("MessageLabel");
  d->PasswordEdit->SetName("PasswordEdit");

  // The handlers keep the plain pointer, which stays valid when the unique_ptr is moved out to the
  // caller.
  TDatabasePasswordDialog* raw = d.get();
  d->OkButton->OnClick = [raw](gui::Control&) {
    AcceptNonEmptyPassword(*raw->Form, *raw->PasswordEdit);
  };
  GrowOnFirstShow(form, raw->LayoutDone, [raw] {
    GrowMessageAndHint({raw->Form.get(), raw->Panel, raw->OkButton, raw->CancelButton},
                       {raw->MessageLabel, raw->HintLabel, raw->PasswordLabel, raw->PasswordEdit});
  });
  form.SetActiveControl(d->PasswordEdit);
  PrepareDialog(form, true);
  return d;
}

}  // namespace pelorin::shell
