/*
 * Builds the user and group editor in two steps and runs its buttons. ShowUserDialog makes the
 * controls and their handlers; BuildUserRights then reads Rights, IsGroup, IsFirstEntry and the
 * enabled state of OkButton, so these must be set between the two calls. Users is first needed
 * when the Add button is clicked. A disabled OkButton makes the rights boxes and the membership
 * buttons read-only as well. OK checks the input, turns the boxes back into Rights and ends the
 * modal run; the working users list is not written here.
 */
#include "editors/users/user_dialog.h"

#include <algorithm>
#include <exception>

#include "database/users/pwd_users.h"
#include "editors/permissions/account_images.h"
#include "editors/permissions/select_users_dialog.h"
#include "editors/users/user_entry_store.h"
#include "gui/application/wait_cursor.h"
#include "gui/controls/button.h"
#include "gui/controls/edit.h"
#include "gui/controls/label.h"
#include "gui/controls/list_view.h"
#include "gui/controls/panel.h"
#include "gui/controls/tab_control.h"
#include "gui/dialogs/account_picker_dialog.h"
#include "gui/dialogs/dialog_controls.h"
#include "gui/dialogs/message_box.h"
#include "gui/dialogs/prepare_dialog.h"
#include "gui/drawing/color.h"
#include "gui/forms/form.h"
#include "platform/accounts/accounts_sid_cache.h"
#include "platform/text_time/text.h"

namespace pelorin {

void ApplyNtRule(TUserDialog& d) {
  const bool local = !d.NtAuthBox->Checked();
  // The element type is spelled out because edits and labels are different pointer types, from
  // which no common list type can be deduced.
  for (gui::Control* c : std::initializer_list<gui::Control*>{d.PasswordEdit, d.PasswordLabel,
                                                              d.RetypeEdit, d.RetypeLabel}) {
    c->SetEnabled(local);
  }
  d.PasswordEdit->SetColor(local ? gui::kColorWindow : gui::kColorBtnFace);
  d.RetypeEdit->SetColor(local ? gui::kColorWindow : gui::kColorBtnFace);
  d.BrowseButton->SetEnabled(!local);
}

// The row keeps the address of the entry as its item data, without owning it. AddMembers compares
// these addresses to find who is already listed, so the entry must stay alive while the row
// exists.
void AddMemberRow(TUserDialog& d, TPwdBaseUser& user) {
  const int row = d.MembersList->AddItem(user.Name(), reinterpret_cast<intptr_t>(&user));
  d.MembersList->SetItemText(row, 1, user.Description());
  d.MembersList->SetItemImage(row, AccountImageIndex(user.Kind()));
}

namespace {

// Flags of the account browser: groups, users, the group of all users, a single choice.
constexpr uint32_t kBrowseGroups = 0x2;
constexpr uint32_t kBrowseUsers = 0x8;
constexpr uint32_t kBrowseEveryone = 0x40;
constexpr uint32_t kBrowseSingle = 0x1000;

// Checking the administrator box checks and locks the others; unchecking it only unlocks them and
// leaves their checks. With OK disabled they stay locked either way. It touches every box, so all
// must exist before the first call.
void ApplyAdministratorRule(TUserDialog& d) {
  const bool admin = d.RightsBoxes[0]->Checked();
  for (size_t k = 1; k < d.RightsBoxes.size(); ++k) {
    if (admin) d.RightsBoxes[k]->SetChecked(true);
    d.RightsBoxes[k]->SetEnabled(!admin && d.OkButton->Enabled());
  }
}

// Offers the entries that can still be added and appends the chosen ones as rows. Only the list
// view changes, so Cancel in the editor needs no undoing.
void AddMembers(TUserDialog& d) {
  auto select = ShowSelectUsers(d.Form.get());
  if (!d.IsGroup) select->Form->SetCaption("Select groups");
  // Starts at 1 because entry 0, the default user, takes no part in memberships.
  for (int32_t i = 1; i < d.Users->Count(); ++i) {
    TPwdBaseUser* user = d.Users->GetItem(i);
    bool listed = false;
    for (int row = 0; row < d.MembersList->RowCount() && !listed; ++row) {
      listed = d.MembersList->ItemData(row) == reinterpret_cast<intptr_t>(user);
    }
    // The two kinds must differ: a group is offered users and a user is offered groups, so groups
    // do not nest.
    if (!listed && user->IsDatabaseGroup() != d.IsGroup) AddSelectableUser(*select, *user);
  }
  if (select->Form->ShowModal() != gui::kModalOk) return;
  for (TPwdBaseUser* user : SelectedUsers(*select)) AddMemberRow(d, *user);
  d.MembersList->SetCurrentRow(d.MembersList->RowCount() - 1);
}

void RemoveMembers(TUserDialog& d) {
  std::vector<int> rows = d.MembersList->SelectedRows();
  // Sorting through reverse iterators gives descending order. Deleting a row moves up those below
  // it: with rows 1 and 3 selected, 3 goes first and 1 still names the right row.
  std::sort(rows.rbegin(), rows.rend());
  for (const int row : rows) d.MembersList->DeleteItem(row);
}

void BrowseAccounts(TUserDialog& d) {
  try {
    BusyScope busy;
    uint32_t flags = kBrowseGroups | kBrowseUsers | kBrowseEveryone;
    // An edit allows one choice (0x4A becomes 0x104A), while a new entry may take several names,
    // each stored as an entry of its own.
    if (d.IsEdit) flags |= kBrowseSingle;
    const std::string names = BrowseWindowsAccounts(d.Form.get(), "Select users", nullptr, flags);
    // An empty result leaves the typed name as it was.
    if (!names.empty()) d.NameEdit->SetText(names);
  } catch (const std::exception&) {
    ShowError("");
  }
}

// The button has no modal result of its own, so each early return keeps the editor open and only
// the last line closes it. With NT authentication the name and password checks are skipped; names
// are split and verified when they are stored.
void UserDialogOk(TUserDialog& d) {
  if (!d.NtAuthBox->Checked()) {
    d.NameEdit->SetText(std::string(TrimAscii(d.NameEdit->Text())));
    if (d.NameEdit->Text().empty()) {
      d.Pages->SetCurrentIndex(0);
      MsgBox(d.IsGroup ? "Please enter group name." : "Please enter user name.",
             MB_OK | MB_ICONERROR);
      d.NameEdit->SetFocus();
      return;
    }
    // The mask means the stored password is kept, so the retyped text is not compared then. Groups
    // have no password to check.
    if (!d.IsGroup && d.PasswordEdit->Text() != editors::kKeptPasswordMask) {
      // A mismatch is reported before an empty password: "abc" with an empty retype gives the
      // first message, two empty edits the second.
      const char* error = d.PasswordEdit->Text() != d.RetypeEdit->Text()
                              ? "Passwords do not match. Please enter passwords again."
                          : d.PasswordEdit->Text().empty() ? "You cannot use empty password."
                                                           : nullptr;
      if (error != nullptr) {
        MsgBox(error, MB_OK | MB_ICONERROR);
        d.PasswordEdit->SetFocus();
        return;
      }
    }
  }
  editors::UserRightsChecks checked{};
  for (size_t k = 0; k < checked.size(); ++k) checked[k] = d.RightsBoxes[k]->Checked();
  d.Rights = editors::BoxesToUserRights(checked);
  d.Form->SetModalResult(gui::kModalOk);
}

// The group shape: no password, Windows-account or disabled controls, and a smaller window.
void ShapeAsGroup(TUserDialog& d) {
  d.NameLabel->SetText("Group name:");
  for (gui::Control* c : std::initializer_list<gui::Control*>{
           d.BrowseButton, d.NtAuthBox, d.PasswordLabel, d.PasswordEdit, d.RetypeLabel,
           d.RetypeEdit, d.DisabledBox}) {
    c->SetVisible(false);
  }
  // Stretches the name edit over the hidden Browse button: 444 + 101 - 148 = 397, the width of the
  // other edits.
  d.NameEdit->SetWidth(d.BrowseButton->Left() + d.BrowseButton->Width() - d.NameEdit->Left());
  const int move = d.DescriptionEdit->Top() - d.NtAuthBox->Top();
  d.DescriptionLabel->SetPosition(d.DescriptionLabel->Left(), d.DescriptionLabel->Top() - move);
  d.DescriptionEdit->SetPosition(d.DescriptionEdit->Left(), d.DescriptionEdit->Top() - move);
  const int shrink = move + d.DisabledBox->Height() + 8;
  for (gui::Control* c :
       std::initializer_list<gui::Control*>{d.GeneralGroup, d.Pages, d.MembersList}) {
    c->SetHeight(c->Height() - shrink);
  }
  for (gui::Control* c :
       std::initializer_list<gui::Control*>{d.RightsGroup, d.OkButton, d.CancelButton}) {
    c->SetPosition(c->Left(), c->Top() - shrink);
  }
  d.Form->SetClientSize(d.Form->ClientSize().width, d.Form->ClientSize().height - shrink);
}

}  // namespace

// Defined here because the header only forward-declares gui::Form, and deleting it through the
// unique_ptr needs the complete type.
TUserDialog::~TUserDialog() = default;

std::unique_ptr<TUserDialog> ShowUserDialog(gui::Form* parent) {
  auto d = std::make_unique<TUserDialog>();
  d->Form = NewOptionsDialogForm(parent, "New user", 597, 385);
  gui::Form& form = *d->Form;
  form.SetName("UserForm");
  d->Pages = gui::NewTabControl(form);
  d->Pages->SetBounds(8, 8, 581, 337);
  gui::TabPage* general = d->Pages->AddPage("General");
  gui::TabPage* members = d->Pages->AddPage("Member of");
  d->GeneralGroup = gui::NewGroupBox(*general, "");
  d->GeneralGroup->SetBounds(8, 4, 557, 181);
  gui::GroupBox& g = *d->GeneralGroup;
  d->NameLabel = NewPlacedLabel(g, "User name:", 12, 23);
  d->NameEdit = NewPlacedEdit(g, 148, 20, 293, false);
  d->NameEdit->SetName("NameEdit");
  d->BrowseButton = gui::NewButton(g, "Browse...");
  d->BrowseButton->SetBounds(444, 19, 101, 23);
  // Matches the unchecked NT box, since ApplyNtRule does not run while the dialog is built.
  d->BrowseButton->SetEnabled(false);
  d->NtAuthBox = gui::NewCheckBox(g, "Use NT authentication");
  d->NtAuthBox->SetBounds(148, 46, 397, 17);
  d->PasswordLabel = NewPlacedLabel(g, "Password:", 12, 71);
  d->PasswordEdit = NewPlacedEdit(g, 148, 68, 397, true);
  d->PasswordEdit->SetName("PasswordEdit");
  d->RetypeLabel = NewPlacedLabel(g, "Retype password:", 12, 99);
  d->RetypeEdit = NewPlacedEdit(g, 148, 96, 397, true);
  d->RetypeEdit->SetName("RetypeEdit");
  d->DescriptionLabel = NewPlacedLabel(g, "Description:", 12, 127);
  d->DescriptionEdit = NewPlacedEdit(g, 148, 124, 397, false);
  d->DisabledBox = gui::NewCheckBox(g, "User is disabled");
  d->DisabledBox->SetBounds(148, 152, 397, 17);
  d->RightsGroup = gui::NewGroupBox(*general, "User rights");
  d->RightsGroup->SetBounds(8, 188, 557, 109);
  d->MembersList = gui::NewListView(*members, gui::ListViewStyle::kReport, false, true);
  d->MembersList->SetBounds(8, 8, 449, 289);
  d->MembersList->AddColumn("Name", 200);
  d->MembersList->AddColumn("Description", 300);
  UseAccountImages(*d->MembersList);
  d->AddMemberButton = gui::NewButton(*members, "Add...");
  d->AddMemberButton->SetBounds(468, 8, 97, 23);
  d->RemoveMemberButton = gui::NewButton(*members, "Remove");
  d->RemoveMemberButton->SetBounds(468, 36, 97, 23);
  d->OkButton = NewDialogButton(form, "OK", 431, 355, gui::kModalNone);
  d->CancelButton = NewDialogButton(form, "Cancel", 515, 355, gui::kModalCancel);
  form.SetDefaultButton(d->OkButton);
  form.SetCancelButton(d->CancelButton);

  // The handlers keep this plain pointer. It stays valid when the unique_ptr is returned, because
  // the object itself does not move, and the dialog owns the form whose controls call them.
  TUserDialog* raw = d.get();
  d->NtAuthBox->OnClick = [raw](gui::Control&) { ApplyNtRule(*raw); };
  d->BrowseButton->OnClick = [raw](gui::Control&) { BrowseAccounts(*raw); };
  d->AddMemberButton->OnClick = [raw](gui::Control&) { AddMembers(*raw); };
  d->RemoveMemberButton->OnClick = [raw](gui::Control&) { RemoveMembers(*raw); };
  d->MembersList->OnSelectionChange = [raw](gui::ListView& list) {
    // Selecting a row must not enable Remove in a read-only editor, so the state of Add is asked
    // too.
    raw->RemoveMemberButton->SetEnabled(raw->AddMemberButton->Enabled() &&
                                        list.SelectedCount() > 0);
  };
  d->OkButton->OnClick = [raw](gui::Control&) { UserDialogOk(*raw); };
  form.SetActiveControl(d->NameEdit);
  return d;
}

// Call it once, after the caller has set the fields: it creates the boxes and may reshape the
// window.
void BuildUserRights(TUserDialog& d) {
  const editors::UserRightsChecks checked = editors::UserRightsToBoxes(d.Rights);
  constexpr int kTop = 20;
  constexpr int kBoxHeight = 17;
  // Wide enough for the longest caption; three columns fit the group.
  constexpr int kBoxWidth = 170;
  constexpr int kGap = 4;
  const int client_height = d.RightsGroup->Height() - 8;
  int left = 12;
  int top = kTop;
  int widest = 0;
  TUserDialog* raw = &d;
  for (size_t k = 0; k < d.RightsBoxes.size(); ++k) {
    gui::CheckBox* box = gui::NewCheckBox(*d.RightsGroup, editors::kUserRights[k].caption);
    box->SetBounds(left, top, kBoxWidth, kBoxHeight);
    box->SetTag(10 + 2 * static_cast<intptr_t>(k));
    box->SetChecked(checked[k]);
    box->SetEnabled(d.OkButton->Enabled());
    widest = std::max(widest, box->Width());
    d.RightsBoxes[k] = box;
    top += kBoxHeight + kGap;
    // Starts a new column when the next box would not fit. With a group height of 109 the limit is
    // 101: tops 20, 41, 62 and 83 fit, 104 + 17 does not. So ten boxes fall into columns of 4, 4
    // and 2, at left 12, 198 and 384 for boxes 170 wide.
    if (top + kBoxHeight > client_height) {
      top = kTop;
      left += widest + 16;
      widest = 0;
    }
  }
  d.RightsBoxes[0]->OnClick = [raw](gui::Control&) { ApplyAdministratorRule(*raw); };
  // Applies the rule to the starting rights as well, now that the loop has filled every box.
  ApplyAdministratorRule(d);
  if (d.IsGroup) {
    d.Pages->Page(1)->SetText("Members");
    ShapeAsGroup(d);
  }
  // Page 1 is the membership page; the first entry has no memberships to edit.
  if (d.IsFirstEntry) d.Pages->SetPageVisible(1, false);
  d.AddMemberButton->SetEnabled(d.OkButton->Enabled());
  d.RemoveMemberButton->SetEnabled(false);
  d.Pages->SetCurrentIndex(0);
  PrepareDialog(*d.Form, true);
}

}  // namespace pelorin
