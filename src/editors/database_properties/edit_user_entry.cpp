/*
 * Runs the user or group dialog for the properties window, either on the selected entry or for a
 * new one. It fills the dialog from the entry, narrows what can be changed, then shows it until
 * the input is stored or the user cancels. Storing goes to the window's working list of users,
 * after which that list is sorted and its view and buttons are brought up to date.
 */
#include "editors/database_properties/edit_user_entry.h"

#include "database/users/pwd_users.h"
#include "editors/database_properties/database_properties_dialog.h"
#include "editors/users/user_dialog.h"
#include "editors/users/user_entry_store.h"
#include "gui/application/wait_cursor.h"
#include "gui/controls/button.h"
#include "gui/controls/edit.h"
#include "gui/controls/list_view.h"
#include "gui/dialogs/message_box.h"
#include "gui/drawing/color.h"
#include "gui/forms/form.h"
#include "platform/accounts/accounts_sid_cache.h"

namespace pelorin {

void EditUserEntry(TDatabasePropertiesDialog& properties, bool is_edit, bool is_group) {
  auto d = ShowUserDialog(properties.Form.get());
  d->Users = properties.Users.get();
  TPwdBaseUser* entry = nullptr;
  const int selected = properties.UsersList->CurrentRow();
  if (is_edit) {
    if (selected < 0 || selected >= d->Users->Count()) return;
    entry = d->Users->GetItem(selected);
    d->IsGroup = entry->IsDatabaseGroup();
    const bool any_group = d->IsGroup || entry->Kind() == kUserKindWindowsGroup;
    d->Form->SetCaption(any_group ? "Edit group" : "Edit user");
    // The mask stands in for the password, which is not shown; it is the same text the properties
    // window uses for a kept password.
    d->PasswordEdit->SetText(editors::kKeptPasswordMask);
    d->RetypeEdit->SetText(editors::kKeptPasswordMask);
    d->Rights = entry->Rights();
    d->DescriptionEdit->SetText(entry->Description());
    d->DisabledBox->SetChecked(!entry->Enabled());
    const bool windows =
        entry->Kind() == kUserKindWindowsUser || entry->Kind() == kUserKindWindowsGroup;
    d->NtAuthBox->SetChecked(windows);
    // An account shows the name its SID has now (renamed accounts show their new name), or the
    // stored one when the SID names no account.
    std::string shown = entry->Name();
    if (windows && !entry->Sid().empty()) {
      const std::string current = SidToNameCached(entry->Sid(), false);
      if (!current.empty()) shown = current;
    }
    d->NameEdit->SetText(shown);
    if (entry->IsDatabaseGroup() || entry->HasGroups()) {
      for (TPwdBaseUser* member : entry->GetMembership().Items()) AddMemberRow(*d, *member);
    }
    // When the users may not be changed, the entry is opened for viewing: the texts are read-only
    // and OK is disabled.
    if (!properties.AddUserButton->Enabled()) {
      for (gui::Edit* e : {d->NameEdit, d->DescriptionEdit, d->PasswordEdit, d->RetypeEdit}) {
        e->SetReadOnly(true);
      }
      for (gui::Control* c : std::initializer_list<gui::Control*>{d->OkButton, d->BrowseButton,
                                                                  d->NtAuthBox, d->DisabledBox}) {
        c->SetEnabled(false);
      }
    }
    // The first entry keeps its name, password and state, but OK is left alone here, so the rest
    // can still be edited.
    if (selected == 0) {
      for (gui::Edit* e : {d->NameEdit, d->DescriptionEdit, d->PasswordEdit, d->RetypeEdit}) {
        e->SetReadOnly(true);
        e->SetColor(gui::kColorBtnFace);
      }
      d->NtAuthBox->SetEnabled(false);
      d->DisabledBox->SetEnabled(false);
    }
  } else {
    d->Rights = editors::NewEntryRights(*d->Users);
    d->IsGroup = is_group;
    if (is_group) d->Form->SetCaption("New group");
  }
  ApplyNtRule(*d);
  // The rights and both flags must be final before BuildUserRights, which has nothing but the
  // dialog to work from.
  d->Rights = editors::MigrateOldRights(d->Rights);
  d->IsFirstEntry = is_edit && selected == 0;
  d->IsEdit = is_edit;
  BuildUserRights(*d);
  if (d->IsFirstEntry && properties.RequireLogonBox->Checked())
    d->RightsBoxes[0]->SetEnabled(false);

  TPwdBaseUser* stored = nullptr;
  // A failed account check is the one case that shows the dialog again, with the input still in
  // it.
  for (;;) {
    if (d->Form->ShowModal() != gui::kModalOk) return;
    editors::UserEntryValues values;
    values.name = d->NameEdit->Text();
    values.password = d->PasswordEdit->Text();
    values.rights = d->Rights;
    values.description = d->DescriptionEdit->Text();
    values.disabled = d->DisabledBox->Checked();
    values.kind = d->IsGroup ? kUserKindDatabaseGroup : kUserKindDatabaseUser;
    for (int row = 0; row < d->MembersList->RowCount(); ++row) {
      // The row data are pointers to entries of the list, not copies.
      values.members.push_back(reinterpret_cast<TPwdBaseUser*>(d->MembersList->ItemData(row)));
    }
    if (!d->NtAuthBox->Checked()) {
      stored = editors::StoreUserEntry(*d->Users, entry, values);
      break;
    }
    std::string error;
    editors::AccountNamesCheck check;
    {
      // The inner block ends the wait cursor before any message box appears.
      BusyScope busy;
      check = editors::StoreAccountNames(*d->Users, entry, values, editors::VerifyWindowsAccount,
                                         &stored);
    }
    if (check.ok) break;
    MsgBox(check.error, MB_OK | MB_ICONERROR);
    d->NameEdit->SetText(check.reshown);
  }
  d->Users->Sort();
  // The row count goes first: a fifth entry sorted to the end has index 4, which does not exist
  // while the view still has four rows. The entry is looked up by pointer because sorting may have
  // moved it.
  properties.UsersList->SetRowCount(d->Users->Count());
  if (stored != nullptr) properties.UsersList->SetCurrentRow(d->Users->IndexOf(stored));
  properties.UsersList->Invalidate();
  properties.AutoLogonBox->SetEnabled(d->Users->HasUserOfKind(kUserKindAnyWindows));
  UpdateUserButtons(properties);
}

}  // namespace pelorin
