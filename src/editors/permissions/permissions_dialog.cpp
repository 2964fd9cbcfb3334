/*
 * Builds the permissions form and keeps it in step with a PermissionsEditor, which holds the state
 * being edited. Allow and Deny clicks go straight to the editor; selection, removal, inheritance
 * and reset changes go to the editor and are followed by Refresh, which copies the state back into
 * the controls. The Refreshing flag separates those programmatic updates from user input.
 * EditPermissions runs the whole cycle: build, show modally, then apply the accepted editor to the
 * item.
 */
#include "editors/permissions/permissions_dialog.h"

#include <exception>

#include "database/users/pwd_users.h"
#include "editors/permissions/account_images.h"
#include "editors/permissions/permissions_in_lock.h"
#include "editors/permissions/select_users_dialog.h"
#include "gui/controls/button.h"
#include "gui/controls/label.h"
#include "gui/controls/list_view.h"
#include "gui/controls/panel.h"
#include "gui/dialogs/dialog_controls.h"
#include "gui/dialogs/message_box.h"
#include "gui/dialogs/prepare_dialog.h"
#include "gui/drawing/color.h"
#include "gui/forms/form.h"

namespace pelorin {

namespace {

// Captions pair with kItemRightLetters by position, row 0 with "I" and row 7 with "F", so a right
// added or moved in one must be added or moved in the other.
constexpr std::array<const char*, editors::kItemRightRows> kRowCaptions = {
    "Insert data",  "Modify data",   "Delete data", "View passwords", "View passwords in lists",
    "Modify files", "Extract files", "Form filling"};
// Each row lies lower by the height of a box; the eight rows fill the 117-pixel panel.
constexpr int kRowHeight = 14;
constexpr int kAllowLeft = 192;
constexpr int kDenyLeft = 264;

}  // namespace

// Defined here because deleting the form through its unique_ptr needs the complete gui::Form,
// which the header only forward-declares.
TPermissionsDialog::~TPermissionsDialog() = default;

// Rebuilds every control from the editor instead of patching single ones, because one change can
// affect many: checking inheritance, for example, replaces the rows, disables the boxes and turns
// off both Add and Remove.
void TPermissionsDialog::Refresh() {
  // While this is set, the selection and check box handlers return at once. Otherwise a value
  // copied from the editor could be sent back as an edit, and a handler that calls Refresh could
  // enter it again.
  Refreshing = true;
  const editors::PermissionsEditor& e = *Editor;
  EntriesList->ClearItems();
  // List rows are added in the editor's order, so a list row number can be passed to Select
  // unchanged.
  for (const editors::PermissionRow& row : e.Rows()) {
    const int added = EntriesList->AddItem(row.text);
    EntriesList->SetItemImage(added, AccountImageIndex(row.kind));
  }
  // The editor reports -1 when no entry is selected; the freshly filled list then gets no current
  // row.
  if (e.Selected() >= 0) {
    EntriesList->SetCurrentRow(e.Selected());
    EntriesList->SetSelected(e.Selected(), true);
  }
  const editors::EntryRightsBoxes& boxes = e.Boxes();
  for (size_t row = 0; row < editors::kItemRightRows; ++row) {
    Allow[row]->SetChecked(boxes.allow[row].checked);
    Allow[row]->SetEnabled(boxes.allow[row].enabled);
    Deny[row]->SetChecked(boxes.deny[row].checked);
    Deny[row]->SetEnabled(boxes.deny[row].enabled);
  }
  InheritBox->SetChecked(e.Inherit());
  InheritBox->SetEnabled(e.InheritEnabled());
  ResetBox->SetChecked(e.ResetChildren());
  ResetBox->SetEnabled(e.ResetEnabled());
  AddButton->SetEnabled(e.AddEnabled());
  RemoveButton->SetEnabled(e.RemoveEnabled());
  Refreshing = false;
}

// Cancelling returns before the editor is touched. After OK the chosen users are added as entries,
// and Refresh then shows the new rows with the last one selected.
void TPermissionsDialog::AddUsers() {
  auto select = ShowSelectUsers(Form.get());
  for (TPwdBaseUser* user : Editor->SelectableUsers()) AddSelectableUser(*select, *user);
  if (select->Form->ShowModal() != gui::kModalOk) return;
  Editor->Add(SelectedUsers(*select));
  Refresh();
}

std::unique_ptr<TPermissionsDialog> ShowPermissionsDialog(gui::Form* parent, TPwdItem& item,
                                                          const std::string& name, bool read_only) {
  auto d = std::make_unique<TPermissionsDialog>();
  d->Editor = std::make_unique<editors::PermissionsEditor>(item, read_only);
  d->Form = NewOptionsDialogForm(parent, name + " permissions", 389, 384);
  gui::Form& form = *d->Form;
  form.SetName("PermissionsForm");
  gui::GroupBox* outer = gui::NewGroupBox(form, "");
  outer->SetBounds(8, 4, 373, 341);
  NewPlacedLabel(*outer, "Users:", 12, 16);
  d->EntriesList = gui::NewListView(*outer, gui::ListViewStyle::kReport, false, false);
  d->EntriesList->SetName("EntriesList");
  d->EntriesList->SetBounds(12, 36, 265, 89);
  d->EntriesList->SetHeaderVisible(false);
  d->EntriesList->AddColumn("Name", 240);
  d->EntriesList->SetColor(gui::kColorWindow);
  UseAccountImages(*d->EntriesList);
  d->AddButton = gui::NewButton(*outer, "Add...");
  d->AddButton->SetBounds(286, 36, 75, 23);
  d->RemoveButton = gui::NewButton(*outer, "Remove");
  d->RemoveButton->SetBounds(286, 64, 75, 23);
  NewPlacedLabel(*outer, "Permissions:", 12, 132);
  NewPlacedLabel(*outer, "Allow", 204, 132);
  NewPlacedLabel(*outer, "Deny", 276, 132);
  gui::GroupBox* rows_group = gui::NewGroupBox(*outer, "");
  rows_group->SetBounds(12, 144, 349, 137);
  d->RowsPanel = gui::NewPanel(*rows_group);
  d->RowsPanel->SetBounds(8, 12, 333, 117);
  // The handlers capture this plain pointer. It stays valid when `d` is returned, since only the
  // unique_ptr moves and the dialog keeps its address.
  TPermissionsDialog* raw = d.get();
  for (size_t row = 0; row < editors::kItemRightRows; ++row) {
    // Row 0 starts at 4 and row 7 at 4 + 7 * 14 = 102, so the last box ends at 116.
    const int top = 4 + static_cast<int>(row) * kRowHeight;
    NewPlacedLabel(*d->RowsPanel, kRowCaptions[row], 0, top);
    d->Allow[row] = gui::NewCheckBox(*d->RowsPanel, "");
    d->Allow[row]->SetBounds(kAllowLeft, top, 17, kRowHeight);
    // Allow boxes carry the tags 101 to 108 and Deny boxes 201 to 208.
    d->Allow[row]->SetTag(100 + static_cast<intptr_t>(row) + 1);
    // No Refresh is needed here: a click on a right changes only its own box, and its letter
    // reaches the entry when the editor next stores the boxes.
    d->Allow[row]->OnClick = [raw, row](gui::Control&) {
      if (raw->Refreshing) return;
      raw->Editor->SetAllow(row, raw->Allow[row]->Checked());
    };
    d->Deny[row] = gui::NewCheckBox(*d->RowsPanel, "");
    d->Deny[row]->SetBounds(kDenyLeft, top, 17, kRowHeight);
    d->Deny[row]->SetTag(200 + static_cast<intptr_t>(row) + 1);
    d->Deny[row]->OnClick = [raw, row](gui::Control&) {
      if (raw->Refreshing) return;
      raw->Editor->SetDeny(row, raw->Deny[row]->Checked());
    };
  }
  d->InheritBox = gui::NewCheckBox(*outer, "Permissions are inherited from parent object");
  d->InheritBox->SetBounds(12, 288, 349, 17);
  d->ResetBox = gui::NewCheckBox(*outer, "Reset permissions of child objects");
  d->ResetBox->SetBounds(12, 312, 349, 17);
  // OK has no modal result of its own, because its click handler must first have the editor store
  // the shown boxes and only then set kModalOk.
  d->OkButton = NewDialogButton(form, "OK", 222, 354, gui::kModalNone);
  d->CancelButton = NewDialogButton(form, "Cancel", 306, 354, gui::kModalCancel);
  form.SetDefaultButton(d->OkButton);
  form.SetCancelButton(d->CancelButton);

  d->EntriesList->OnSelectionChange = [raw](gui::ListView& list) {
    if (raw->Refreshing) return;
    // Select stores the boxes of the entry being left before it loads those of the new one, so
    // edits survive moving between rows.
    raw->Editor->Select(list.CurrentRow());
    raw->Refresh();
  };
  d->AddButton->OnClick = [raw](gui::Control&) { raw->AddUsers(); };
  d->RemoveButton->OnClick = [raw](gui::Control&) {
    raw->Editor->Remove();
    raw->Refresh();
  };
  d->InheritBox->OnClick = [raw](gui::Control&) {
    if (raw->Refreshing) return;
    raw->Editor->SetInherit(raw->InheritBox->Checked());
    raw->Refresh();
  };
  d->ResetBox->OnClick = [raw](gui::Control&) {
    if (raw->Refreshing) return;
    raw->Editor->SetResetChildren(raw->ResetBox->Checked());
    raw->Refresh();
  };
  d->OkButton->OnClick = [raw](gui::Control&) {
    raw->Editor->Accept();
    raw->Form->SetModalResult(gui::kModalOk);
  };
  // Refresh writes through all the control pointers, so it can run only after every control has
  // been created.
  d->Refresh();
  form.SetActiveControl(d->EntriesList);
  PrepareDialog(form, true);
  return d;
}

bool EditPermissions(TPwdItem& item, const std::string& name, bool read_only,
                     gui::ShellServices& shell, gui::Form* parent) {
  try {
    auto dialog = ShowPermissionsDialog(parent, item, name, read_only);
    // A read-only dialog applies nothing, even when it is closed with OK.
    if (dialog->Form->ShowModal() != gui::kModalOk || read_only) return false;
    // The dialog owns the editor, so it has to stay alive until the changes have been applied.
    return editors::ApplyPermissionsInLock(*dialog->Editor, item, shell);
  } catch (const std::exception&) {
    ShowError("");
    return false;
  }
}

}  // namespace pelorin
