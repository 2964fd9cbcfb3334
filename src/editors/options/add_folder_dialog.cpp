/*
 * Builds the dialog that asks for one folder path and checks the entry when OK is clicked.
 * AddFolderDialog creates the controls and wires the handlers, and the caller shows the form and
 * reads Path() afterwards. The edit control is the only store of the path: Browse writes into it,
 * and OnOk reads it. Application path placeholders are expanded just for the folder check and the
 * chooser's starting folder.
 */
#include "editors/options/add_folder_dialog.h"

#include "gui/controls/button.h"
#include "gui/controls/edit.h"
#include "gui/controls/label.h"
#include "gui/controls/panel.h"
#include "gui/dialogs/dialog_controls.h"
#include "gui/dialogs/folder_chooser.h"
#include "gui/dialogs/message_box.h"
#include "gui/dialogs/prepare_dialog.h"
#include "gui/forms/form.h"
#include "gui/languages/resource_strings.h"
#include "platform/files/path_exists.h"
#include "platform/program/app_paths.h"

namespace pelorin {

namespace {

constexpr int kAddFolderHelpContext = 107;

// Closes the dialog only by setting kModalOk; on an empty path or a declined question it returns
// with the form still open, so the user can correct the text.
void OnOk(TAddFolderDialog& d) {
  const std::string path = d.Path();
  if (path.empty()) {
    MsgBox(LoadResString("Please enter path."), MB_ICONERROR);
    d.PathEdit->SetFocus();
    return;
  }
  // The question is asked only if the expanded path names no existing folder, because || stops at
  // the first true operand.
  if (FolderExists(ExpandAppPath(path)) ||
      MsgBox(LoadResString("The folder you specified does not exists.\r\rDo you want to use it ?"),
             MB_YESNO | MB_ICONQUESTION) == IDYES) {
    d.Form->SetModalResult(gui::kModalOk);
  }
}

}  // namespace

std::string TAddFolderDialog::Path() const { return PathEdit->Text(); }

void TAddFolderDialog::SetPath(const std::string& path) { PathEdit->SetText(path); }

std::unique_ptr<TAddFolderDialog> AddFolderDialog(gui::Form* parent) {
  auto d = std::make_unique<TAddFolderDialog>();
  d->Form = NewOptionsDialogForm(parent, LoadResString("Add folder"), 456, 149);
  gui::Form& form = *d->Form;
  form.SetName("AddFolderForm");
  form.SetHelpContext(kAddFolderHelpContext);
  d->Group = gui::NewGroupBox(form, "");
  d->Group->SetBounds(8, 4, 440, 105);
  d->PathLabel = NewPlacedLabel(*d->Group, LoadResString("Folder path:"), 12, 14);
  d->PathEdit = gui::NewEdit(*d->Group);
  d->PathEdit->SetName("PathEdit");
  d->PathEdit->SetBounds(12, 32, 333, 21);
  d->BrowseButton = gui::NewButton(*d->Group, LoadResString("Browse..."));
  d->BrowseButton->SetName("BrowseButton");
  d->BrowseButton->SetBounds(352, 31, 75, 23);
  d->NoteLabel = gui::NewWordWrapLabel(
      *d->Group, LoadResString("NOTE: You can specify location of the network folder using UNC "
                               "path (\\\\Server\\Share)."));
  d->NoteLabel->SetName("NoteLabel");
  d->NoteLabel->SetBounds(12, 62, 415, 32);
  // kModalNone leaves closing to OnOk; a modal result on the button itself would bypass the path
  // check. Cancel needs no check and carries its result directly.
  d->OkButton = NewDialogButton(form, LoadResString("OK"), 292, 117, gui::kModalNone);
  d->OkButton->SetName("OkButton");
  d->CancelButton = NewDialogButton(form, LoadResString("Cancel"), 373, 117, gui::kModalCancel);
  d->CancelButton->SetName("CancelButton");
  form.SetDefaultButton(d->OkButton);
  form.SetCancelButton(d->CancelButton);

  // The handlers keep a plain pointer to the heap object, which stays the same when the unique_ptr
  // is handed to the caller.
  TAddFolderDialog* raw = d.get();
  d->BrowseButton->OnClick = [raw](gui::Control&) {
    // If the chooser returns no folder, the typed text is kept.
    if (auto chosen = gui::ChooseFolder(raw->Form.get(), LoadResString("Choose folder:"),
                                        ExpandAppPath(raw->Path()))) {
      raw->SetPath(*chosen);
    }
  };
  d->OkButton->OnClick = [raw](gui::Control&) { OnOk(*raw); };
  form.SetActiveControl(d->PathEdit);
  PrepareDialog(form, true);
  return d;
}

}  // namespace pelorin
