/*
 * Builds the dialog for a folder's name and icon and handles its OK click and icon picking. The
 * handlers are free functions over the dialog struct, and the lambdas hold a reference to that
 * struct, so it must outlive the form's events and stay at its heap address. Folder and IconIndex
 * are read when a handler runs, which lets the caller fill them in after the dialog is built.
 */
#include "editors/folder_properties/folder_properties_dialog.h"

#include "database/file/pwd_base.h"
#include "database/items/pwd_folder.h"
#include "editors/images/image_picker.h"
#include "editors/record_window/icon_box.h"
#include "editors/record_window/record_window.h"
#include "gui/application/messages.h"
#include "gui/controls/button.h"
#include "gui/controls/edit.h"
#include "gui/controls/image_combo_box.h"
#include "gui/controls/label.h"
#include "gui/controls/panel.h"
#include "gui/dialogs/message_box.h"
#include "gui/dialogs/prepare_dialog.h"
#include "gui/forms/form.h"
#include "platform/text_time/text.h"

namespace pelorin {

std::unique_ptr<TFolderPropertiesDialog> ShowFolderProperties(gui::Form* parent) {
  auto dialog = std::make_unique<TFolderPropertiesDialog>();
  TFolderPropertiesDialog& d = *dialog;
  d.Form = gui::NewDialogForm(parent, "Folder properties", 388, 103);
  gui::Form& form = *d.Form;
  d.Group = gui::NewGroupBox(form, "");
  d.Group->SetBounds(8, 6, 371, 55);
  d.NameLabel = gui::NewLabel(*d.Group, "Name:");
  d.NameLabel->SetAutoSize(true);
  d.NameLabel->SetPosition(12, 24);
  // Both callbacks look at the dialog each time they are called, so the box follows a later change
  // of IconIndex or Folder. A missing folder yields a null base.
  d.IconCombo = NewIconBox(
      *d.Group, 84, 20, TIconOwner::kFolder, [&d] { return d.IconIndex; },
      [&d] { return d.Folder != nullptr ? d.Folder->GetBase() : nullptr; });
  d.NameEdit = gui::NewEdit(*d.Group);
  d.NameEdit->SetBounds(132, 20, 225, 21);
  d.NameEdit->SetColor(gui::kColorWindow);
  d.OkButton = gui::NewButton(form, "OK");
  d.OkButton->SetBounds(220, 72, 75, 23);
  d.OkButton->OnClick = [&d](gui::Control&) { FolderPropertiesOkClick(d); };
  form.SetDefaultButton(d.OkButton);
  d.CancelButton = gui::NewButton(form, "Cancel");
  d.CancelButton->SetBounds(304, 72, 75, 23);
  // Cancel ends the dialog directly, whereas OK has no automatic result and closes only after the
  // name check.
  d.CancelButton->SetModalResultOnClick(gui::kModalCancel);
  form.SetCancelButton(d.CancelButton);
  form.OnMessage = [&d](gui::Message& message) {
    if (message.msg != gui::WM_DEFERRED) return false;
    FolderPropertiesPickIcon(d);
    return true;
  };
  PrepareDialog(form, true);
  form.SetActiveControl(d.NameEdit);
  return dialog;
}

void FolderPropertiesOkClick(TFolderPropertiesDialog& d) {
  // Trimming serves the test alone. The edit keeps its text, so " Work " is accepted with its
  // blanks still in place.
  if (TrimAscii(d.NameEdit->Text()).empty()) {
    MsgBox("Folder name cannot be empty.", MB_ICONERROR);
    d.NameEdit->SetFocus();
    return;
  }
  d.Form->SetModalResult(gui::kModalOk);
}

void FolderPropertiesPickIcon(TFolderPropertiesDialog& d) {
  if (d.Folder == nullptr || d.Folder->GetBase() == nullptr) return;
  // The picker works on a TPwdItem pointer that it may clear. The cast back is unchecked, so the
  // pointer must come back either null or still pointing at a folder.
  TPwdItem* item = d.Folder;
  (void)PickImage(*d.IconCombo, *d.Folder->GetBase(), d.IconIndex, item);
  d.Folder = static_cast<TPwdFolder*>(item);
  if (d.Folder == nullptr) {
    // Closed as by the close button: nothing is applied.
    d.Form->Close();
    return;
  }
  // The box gets its icon number through a callback and cannot notice the change itself, so it is
  // repainted here.
  d.IconCombo->Invalidate();
}

}  // namespace pelorin
