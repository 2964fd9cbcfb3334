/*
 * Builds the dialog that announces the copy's password and asks what else is to be destroyed. It
 * is returned unshown: the caller runs it and then reads the three check boxes, so the returned
 * object must live until that is done.
 */
#include "shell/customize/debug_copy_dialog.h"

#include "gui/controls/button.h"
#include "gui/controls/edit.h"
#include "gui/controls/panel.h"
#include "gui/dialogs/prepare_dialog.h"
#include "gui/drawing/color.h"
#include "gui/forms/form.h"
#include "shell/opening/password_dialog_layout.h"

namespace pelorin::shell {

namespace {

constexpr int kClientWidth = 402;
constexpr int kClientHeight = 224;

}  // namespace

// Defaulted here, where the headers above give the form and control types in full.
TDebugCopyDialog::~TDebugCopyDialog() = default;

// The password is shown in plain text, since the user needs it to open the copy.
std::string DebugCopyInfoText(const std::string& password) {
  return "Database copy for debugging purposes will be created.\rALL SENSITIVE DATA IN THAT DEBUG "
         "COPY WILL BE DESTROYED.\rDebug database password and all user passwords will be " +
         password;
}

std::unique_ptr<TDebugCopyDialog> ShowDebugCopyDialog(gui::Form* owner,
                                                      const std::string& password) {
  auto d = std::make_unique<TDebugCopyDialog>();
  d->Form = NewPasswordDialogForm(owner, "Create DEBUG database", kClientWidth, kClientHeight);
  d->Form->SetName("DebugCopyForm");
  gui::Form& form = *d->Form;
  // A read-only text in the dialog's colour: it reads like a label, and the password in it can
  // be selected and copied.
  d->InfoText = gui::NewMemo(form);
  d->InfoText->SetName("DebugCopyText");
  d->InfoText->SetReadOnly(true);
  d->InfoText->SetBorder(false);
  d->InfoText->SetTextMargin(0);
  d->InfoText->SetColor(gui::kColorBtnFace);
  d->InfoText->SetWordWrap(true);
  d->InfoText->SetScrollBars(false, false);
  d->InfoText->SetText(DebugCopyInfoText(password));
  // Ends at 82, six pixels above the group box that starts at 88.
  d->InfoText->SetBounds(12, 10, kClientWidth - 24, 72);
  gui::GroupBox* options = gui::GroupBox::Create(form, "Additional options:");
  options->SetBounds(8, 88, kClientWidth - 16, 92);
  const char* captions[] = {"Destroy record titles", "Destroy folder names", "Destroy attachments"};
  // Captions and targets are matched by position, so both arrays must keep the same order.
  gui::CheckBox** boxes[] = {&d->DestroyTitlesBox, &d->DestroyFolderNamesBox,
                             &d->DestroyAttachmentsBox};
  for (int i = 0; i < 3; ++i) {
    gui::CheckBox* box = gui::NewCheckBox(*options, captions[i]);
    // The boxes start at 20, 42 and 64; the last ends at 81, inside the group's height of 92.
    box->SetBounds(16, 20 + 22 * i, kClientWidth - 48, 17);
    // Everything is destroyed unless the user unticks it, as in the defaults of DebugCopyOptions.
    box->SetChecked(true);
    *boxes[i] = box;
  }
  const OkCancelButtons buttons =
      NewOkCancelButtons(form, kClientWidth - 8 - kPasswordButtonWidth - 84,
                         kClientHeight - 8 - kPasswordButtonHeight);
  d->OkButton = buttons.ok;
  // The caller goes on only with this result, so any other way of closing makes no copy.
  d->OkButton->SetModalResultOnClick(gui::kModalOk);
  d->CancelButton = buttons.cancel;
  // Called once all controls are in place.
  PrepareDialog(form, true);
  return d;
}

}  // namespace pelorin::shell
