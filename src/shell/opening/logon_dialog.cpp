/*
 * Builds the user logon dialog: a name list and a password box, on a panel or straight on the form
 * when the fingerprint agent runs. Both layouts use the same coordinates; the agent's hides the
 * panel and widens four controls. OK checks the password alone, so a user name left unselected
 * reaches the caller. The first showing fits the hint to its text and moves the buttons down by as
 * much.
 */
#include "shell/opening/logon_dialog.h"

#include "gui/controls/button.h"
#include "gui/controls/combo_box.h"
#include "gui/controls/edit.h"
#include "gui/controls/label.h"
#include "gui/controls/paint_box.h"
#include "gui/controls/panel.h"
#include "gui/dialogs/prepare_dialog.h"
#include "gui/forms/form.h"
#include "gui/languages/resource_strings.h"
#include "shell/opening/password_dialog_layout.h"

namespace pelorin::shell {

// Defined here because the header only forward-declares gui::Form, and a constructor must be able
// to destroy the unique_ptr member it has already built.
TLogonDialog::TLogonDialog() = default;

TLogonDialog::~TLogonDialog() {
  // Has to come before the reset, since the box is a control on the form.
  ClearPasswordBox(PasswordEdit);
  Form.reset();
}

std::unique_ptr<TLogonDialog> ShowLogonDialog(gui::Form* owner) {
  auto d = std::make_unique<TLogonDialog>();
  d->AgentRunning = FingerprintAgentRunning();
  d->Form = NewPasswordDialogForm(owner, LoadResString("User logon"), 356, 195);
  gui::Form& form = *d->Form;
  d->Panel = gui::NewPanel(form);
  d->Panel->SetBounds(8, 4, 341, 153);
  // With the agent the controls stand on the form itself, where the agent finds the password
  // box; the panel stays, hidden.
  gui::Control& parent = PanelOrForm(form, d->AgentRunning ? nullptr : d->Panel);
  d->IconBox = NewKeyIconBox(parent, 12, 20);
  d->MessageLabel =
      gui::NewWordWrapLabel(parent, LoadResString("Please enter your user name and password."));
  d->MessageLabel->SetBounds(68, 18, 261, 29);
  d->UserNameLabel = gui::NewLabel(parent, LoadResString("User name:"));
  d->UserNameLabel->SetAutoSize(true);
  d->UserNameLabel->SetPosition(68, 51);
  d->UserNameBox = gui::NewComboBox(parent, false, true);
  d->UserNameBox->SetBounds(148, 48, 181, kPasswordEditHeight);
  d->UserNameBox->SetCurrentIndex(-1);
  d->PasswordLabel = gui::NewLabel(parent, LoadResString("Password:"));
  d->PasswordLabel->SetAutoSize(true);
  d->PasswordLabel->SetPosition(68, 84);
  d->PasswordEdit = NewPasswordBox(parent, 148, 80, 181);
  d->HintLabel = gui::NewWordWrapLabel(
      parent, LoadResString("The password is case-sensitive, so check the Caps Lock state."));
  d->HintLabel->SetBounds(68, 112, 253, 29);
  const OkCancelButtons buttons = NewOkCancelButtons(form, 191, 165);
  d->OkButton = buttons.ok;
  d->CancelButton = buttons.cancel;
  if (d->AgentRunning) {
    d->Panel->Hide();
    // The braced list needs a single element type, hence the casts. Left edges stay put: the name
    // list and the password box go from 181 to 197 wide and end at 345, inside the client width of
    // 356.
    for (gui::Control* c :
         {static_cast<gui::Control*>(d->MessageLabel), static_cast<gui::Control*>(d->UserNameBox),
          static_cast<gui::Control*>(d->PasswordEdit), static_cast<gui::Control*>(d->HintLabel)}) {
      Widen(c, kAgentWidening);
    }
  }
  d->UserNameBox->SetName("UserNameBox");
  d->PasswordEdit->SetName("PasswordEdit");

  TLogonDialog* raw = d.get();
  d->OkButton->OnClick = [raw](gui::Control&) {
    AcceptNonEmptyPassword(*raw->Form, *raw->PasswordEdit);
  };
  // The panel is passed even when it is hidden and then grows unseen; the buttons and the form
  // change alike in both layouts.
  GrowOnFirstShow(form, raw->LayoutDone, [raw] {
    GrowHint({raw->Form.get(), raw->Panel, raw->OkButton, raw->CancelButton}, *raw->HintLabel);
  });
  form.SetActiveControl(d->PasswordEdit);
  PrepareDialog(form, true);
  return d;
}

}  // namespace pelorin::shell
