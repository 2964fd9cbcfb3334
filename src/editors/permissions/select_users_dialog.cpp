/*
 * Builds a modal list dialog, fills it row by row and reads the selection back. The caller builds
 * it with ShowSelectUsers, adds rows before showing the form, and calls SelectedUsers afterwards.
 * Rows carry bare user pointers, so the users must outlive the last read.
 */
#include "editors/permissions/select_users_dialog.h"

#include "database/users/pwd_users.h"
#include "editors/permissions/account_images.h"
#include "gui/controls/button.h"
#include "gui/controls/list_view.h"
#include "gui/dialogs/dialog_controls.h"
#include "gui/dialogs/prepare_dialog.h"
#include "gui/forms/form.h"

namespace pelorin {

// Defined where gui::Form is complete, which the unique_ptr member needs to delete it.
TSelectUsersDialog::~TSelectUsersDialog() = default;

std::unique_ptr<TSelectUsersDialog> ShowSelectUsers(gui::Form* parent) {
  auto d = std::make_unique<TSelectUsersDialog>();
  d->Form = NewOptionsDialogForm(parent, "Select users", 342, 279);
  gui::Form& form = *d->Form;
  form.SetName("SelectUsersForm");
  d->List = gui::NewListView(form, gui::ListViewStyle::kReport, false, true);
  d->List->SetName("UsersList");
  d->List->SetBounds(8, 8, 325, 229);
  d->List->AddColumn("Name", 200);
  d->List->AddColumn("Description", 300);
  UseAccountImages(*d->List);
  d->OkButton = NewDialogButton(form, "OK", 174, 246, gui::kModalOk);
  d->CancelButton = NewDialogButton(form, "Cancel", 258, 246, gui::kModalCancel);
  form.SetDefaultButton(d->OkButton);
  form.SetCancelButton(d->CancelButton);
  // The handlers keep the struct's heap address, which stays the same when the unique_ptr is
  // returned.
  TSelectUsersDialog* raw = d.get();
  form.OnShow = [raw](gui::Control&) {
    // A second show keeps the selection the user made before.
    if (raw->Shown) return;
    raw->Shown = true;
    if (raw->List->RowCount() > 0) {
      raw->List->SetCurrentRow(0);
      raw->List->SetSelected(0, true);
    }
    raw->OkButton->SetEnabled(raw->List->CurrentRow() >= 0);
  };
  d->List->OnSelectionChange = [raw](gui::ListView& list) {
    raw->OkButton->SetEnabled(list.CurrentRow() >= 0);
  };
  d->List->OnDoubleClick = [raw](gui::Control&) {
    // Goes through the OK button, so a double click closes nothing while no row is current.
    if (raw->OkButton->Enabled()) raw->OkButton->Click();
  };
  form.SetActiveControl(d->List);
  PrepareDialog(form, true);
  return d;
}

int AddSelectableUser(TSelectUsersDialog& dialog, TPwdBaseUser& user) {
  const int row = dialog.List->AddItem(user.Name(), reinterpret_cast<intptr_t>(&user));
  dialog.List->SetItemText(row, 1, user.Description());
  dialog.List->SetItemImage(row, AccountImageIndex(user.Kind()));
  return row;
}

std::vector<TPwdBaseUser*> SelectedUsers(const TSelectUsersDialog& dialog) {
  std::vector<TPwdBaseUser*> users;
  for (const int row : dialog.List->SelectedRows()) {
    // Undoes the cast made in AddSelectableUser; both must use the same pointer type.
    users.push_back(reinterpret_cast<TPwdBaseUser*>(dialog.List->ItemData(row)));
  }
  return users;
}

}  // namespace pelorin
