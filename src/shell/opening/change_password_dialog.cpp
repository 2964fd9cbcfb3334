/*
 * Builds the dialog for changing a user's password and checks what was typed.
 * NewChangePasswordDialog creates the controls and connects OK to Confirm, which closes the dialog
 * with kModalOk only when the current password's SHA-1 digest equals ExpectedDigest and the new
 * password was typed twice alike. The user name and ExpectedDigest are not filled here, so the
 * caller must set them before showing the form. Storing the new password is also left to the
 * caller.
 */
#include "shell/opening/change_password_dialog.h"

#include <string>
#include <string_view>

#include "crypto/password_digest.h"
#include "gui/controls/button.h"
#include "gui/controls/edit.h"
#include "gui/controls/label.h"
#include "gui/controls/panel.h"
#include "gui/dialogs/message_box.h"
#include "gui/dialogs/prepare_dialog.h"
#include "gui/forms/form.h"
#include "gui/languages/resource_strings.h"
#include "platform/text_time/clock.h"
#include "shell/opening/password_dialog_layout.h"

namespace pelorin::shell {

namespace {

constexpr uint32_t kWrongPasswordDelay = 1000;
constexpr int kLabelLeft = 12;
constexpr int kEditLeft = 176;
constexpr int kEditWidth = 201;

gui::Label* NewRowLabel(gui::Control& parent, const char* text, int top) {
  gui::Label* label = gui::NewLabel(parent, LoadResString(text));
  label->SetAutoSize(true);
  label->SetPosition(kLabelLeft, top);
  return label;
}

}  // namespace

TChangePasswordDialog::~TChangePasswordDialog() {
  // The boxes are cleared while the form still exists; after Form.reset() these plain pointers
  // must not be used.
  ClearPasswordBox(CurrentPasswordEdit);
  ClearPasswordBox(NewPasswordEdit);
  ClearPasswordBox(RetypeEdit);
  ExpectedDigest.clear();
  Form.reset();
}

void TChangePasswordDialog::Confirm() {
  {
    const std::string digest = Sha1Digest(CurrentPasswordEdit->Text());
    if (!ConstantTimeEquals(digest, ExpectedDigest.view())) {
      // The wait runs inside the click handler, so the dialog does not respond until it is over,
      // and each wrong attempt costs this time.
      Sleep(kWrongPasswordDelay);
      CurrentPasswordEdit->SetFocus();
      MsgBox(LoadResString("The password is incorrect."), MB_ICONERROR);
      return;
    }
  }
  const char* message = nullptr;
  {
    const std::string typed = NewPasswordEdit->Text();
    const std::string retyped = RetypeEdit->Text();
    // The comparison comes first, so "abc" with an empty second box is reported as a mismatch; the
    // message about an empty password appears only when both boxes are empty.
    if (!ConstantTimeEquals(typed, retyped)) {
      message = "Passwords do not match. Please enter passwords again.";
    } else if (typed.empty()) {
      message = "You cannot use empty password.";
    }
  }
  if (message != nullptr) {
    NewPasswordEdit->SetFocus();
    MsgBox(LoadResString(message), MB_ICONERROR);
    // No modal result is set on a failed check, so the dialog stays open for another try.
    return;
  }
  Form->SetModalResult(gui::kModalOk);
}

std::unique_ptr<TChangePasswordDialog> NewChangePasswordDialog(gui::Form* owner) {
  auto d = std::make_unique<TChangePasswordDialog>();
  d->Form = NewPasswordDialogForm(owner, LoadResString("Change user password"), 404, 185);
  gui::Form& form = *d->Form;
  d->Panel = gui::NewPanel(form);
  d->Panel->SetBounds(8, 4, 389, 141);
  gui::Panel& panel = *d->Panel;
  d->UserNameLabel = NewRowLabel(panel, "User name:", 24);
  d->CurrentPasswordLabel = NewRowLabel(panel, "Current password:", 52);
  d->NewPasswordLabel = NewRowLabel(panel, "New password:", 80);
  d->RetypeLabel = NewRowLabel(panel, "Retype new password:", 108);
  d->UserNameEdit = gui::NewEdit(panel);
  d->UserNameEdit->SetBounds(kEditLeft, 21, kEditWidth, kPasswordEditHeight);
  d->UserNameEdit->SetReadOnly(true);
  d->UserNameEdit->SetTabStop(false);
  d->CurrentPasswordEdit = NewPasswordBox(panel, kEditLeft, 49, kEditWidth);
  d->NewPasswordEdit = NewPasswordBox(panel, kEditLeft, 77, kEditWidth);
  d->RetypeEdit = NewPasswordBox(panel, kEditLeft, 105, kEditWidth);
  const OkCancelButtons buttons = NewOkCancelButtons(form, 238, 156);
  d->OkButton = buttons.ok;
  d->CancelButton = buttons.cancel;
  // The handler keeps the object's address, which stays the same when the unique_ptr is handed to
  // the caller.
  TChangePasswordDialog* raw = d.get();
  d->OkButton->OnClick = [raw](gui::Control&) { raw->Confirm(); };
  PrepareDialog(form, true);
  form.SetActiveControl(d->CurrentPasswordEdit);
  return d;
}

}  // namespace pelorin::shell
