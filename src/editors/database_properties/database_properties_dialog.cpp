/*
 * Builds the tabbed properties window of a database and carries its behaviour from first show to
 * OK. ShowDatabaseProperties makes the controls and handlers; the caller then fills in the values,
 * and the first show derives the caption, location list, algorithm boxes and user rows from them.
 * The handlers share one TDatabasePropertiesDialog through a raw pointer, so that object must
 * outlive its form. Pressing OK gathers the entries for CheckPropertiesOk, which either keeps the
 * window open, on the page at fault if need be, or lets it close with the algorithm choice stored.
 */
#include "editors/database_properties/database_properties_dialog.h"

#include <filesystem>

#include "database/file/pwd_base.h"
#include "database/streams/crypt_algorithms.h"
#include "database/users/pwd_users.h"
#include "editors/database_properties/edit_user_entry.h"
#include "editors/database_properties/properties_checks.h"
#include "editors/permissions/account_images.h"
#include "editors/users/user_entry_store.h"
#include "gui/controls/button.h"
#include "gui/controls/combo_box.h"
#include "gui/controls/edit.h"
#include "gui/controls/label.h"
#include "gui/controls/list_view.h"
#include "gui/controls/tab_control.h"
#include "gui/controls/up_down.h"
#include "gui/dialogs/dialog_controls.h"
#include "gui/dialogs/folder_chooser.h"
#include "gui/dialogs/message_box.h"
#include "gui/dialogs/prepare_dialog.h"
#include "gui/drawing/color.h"
#include "gui/forms/form.h"
#include "gui/languages/resource_strings.h"
#include "gui/services/service_registry.h"
#include "gui/services/shell_services.h"
#include "platform/program/app_paths.h"
#include "platform/settings/database_locations.h"
#include "platform/text_time/text.h"

namespace pelorin {

namespace {

// Full-width controls start at 8 and so end at 525; the narrower ones in the right column are
// sized to the same edge, for example 152 + 373 or 344 + 181.
constexpr int kPageWidth = 517;
constexpr int kCheckHeight = 17;

gui::CheckBox* NewCheck(gui::Control& page, const std::string& caption, int left, int top,
                        int width) {
  gui::CheckBox* box = gui::NewCheckBox(page, caption);
  box->SetBounds(left, top, width, kCheckHeight);
  return box;
}

// Changes the background alone. Callers enable or disable the edit themselves, and the two
// conditions are not always the same.
void SetEnabledColor(gui::Edit& edit, bool window_color) {
  edit.SetColor(window_color ? gui::kColorWindow : gui::kColorBtnFace);
}

void BuildGeneral(TDatabasePropertiesDialog& d, gui::TabPage& page) {
  NewPlacedLabel(page, "Database name:", 8, 8);
  d.NameEdit = NewPlacedEdit(page, 8, 26, kPageWidth, false);
  d.NameEdit->SetName("NameEdit");
  NewPlacedLabel(page, "Password:", 8, 60);
  d.PasswordEdit = NewPlacedEdit(page, 152, 56, 373, true);
  d.PasswordEdit->SetName("PasswordEdit");
  d.RetypeLabel = NewPlacedLabel(page, "Retype password:", 8, 84);
  d.RetypeEdit = NewPlacedEdit(page, 152, 80, 373, true);
  d.RetypeEdit->SetName("RetypeEdit");
  NewPlacedLabel(page, "Description:", 8, 110);
  d.DescriptionEdit = gui::NewMemo(page);
  d.DescriptionEdit->SetBounds(152, 110, 373, 51);
  d.DescriptionEdit->SetColor(gui::kColorWindow);
  NewPlacedLabel(page, "Database location:", 8, 166);
  d.LocationList = gui::NewComboBox(page, false);
  d.LocationList->SetBounds(8, 184, kPageWidth, 21);
  d.ManageLocationsButton = gui::NewButton(page, "Manage locations...");
  d.ManageLocationsButton->SetBounds(344, 208, 181, 23);
  NewPlacedLabel(page, "Database filename:", 8, 218);
  d.FileNameEdit = gui::NewMemo(page);
  d.FileNameEdit->SetBounds(8, 236, kPageWidth, 33);
  // The path is not typed here: LocationChanged writes it when a folder is chosen, and OK reads it
  // back from this control.
  d.FileNameEdit->SetReadOnly(true);
  d.FileNameEdit->SetScrollBars(false, false);
}

// The list control holds no user data. It asks the callbacks for texts and images by row, and a
// row is the index in Users, so whoever changes Users must also set the row count or invalidate
// the list.
void BuildUsers(TDatabasePropertiesDialog& d, gui::TabPage& page) {
  NewPlacedLabel(page, "Database users:", 8, 8);
  d.UsersList = gui::NewListView(page, gui::ListViewStyle::kReport, true, false);
  d.UsersList->SetName("UsersList");
  d.UsersList->SetBounds(8, 26, kPageWidth, 167);
  d.UsersList->AddColumn("Name", 200);
  d.UsersList->AddColumn("Description", 290);
  TDatabasePropertiesDialog* raw = &d;
  d.UsersList->OnGetText = [raw](gui::ListView&, int row, int column) {
    // The control's row count is set separately from Users and can be ahead of it for a moment, as
    // between Delete and SetRowCount, so a row past the end gets an empty text.
    if (row < 0 || row >= raw->Users->Count()) return std::string();
    const TPwdBaseUser* user = raw->Users->GetItem(row);
    return column == 0 ? user->Name() : user->Description();
  };
  if (UseAccountImages(*d.UsersList)) {
    d.UsersList->OnGetImage = [raw](gui::ListView&, int row) {
      if (row < 0 || row >= raw->Users->Count()) return -1;
      return static_cast<int>(AccountImageIndex(raw->Users->GetItem(row)->Kind()));
    };
    d.UsersList->OnGetOverlay = [raw](gui::ListView&, int row) {
      if (row < 0 || row >= raw->Users->Count()) return 0;
      return raw->Users->GetItem(row)->Enabled() ? 0 : static_cast<int>(gui::kAppOverlayDisabled);
    };
  }
  struct ButtonPlace {
    gui::Button** button;
    const char* caption;
    int left;
    int width;
  };
  // The table holds the addresses of the dialog's button pointers, which lets the loop store the
  // new buttons in their fields.
  for (const ButtonPlace& b : {ButtonPlace{&d.AddUserButton, "Add...", 8, 97},
                               ButtonPlace{&d.AddGroupButton, "Add group...", 112, 133},
                               ButtonPlace{&d.EditUserButton, "Edit...", 253, 97},
                               ButtonPlace{&d.DeleteUserButton, "Delete", 356, 97}}) {
    *b.button = gui::NewButton(page, b.caption);
    (*b.button)->SetBounds(b.left, 198, b.width, 23);
  }
  d.RequireLogonBox =
      NewCheck(page, "Require user logon after database was opened", 8, 232, kPageWidth);
  d.AutoLogonBox = NewCheck(page, "Automatically logon current Windows user", 8, 256, kPageWidth);
}

void BuildParameters(TDatabasePropertiesDialog& d, gui::TabPage& page) {
  d.ConcurrentWriteBox = NewCheck(page, "Concurrent write access", 8, 8, kPageWidth);
  d.RememberSortBox = NewCheck(page, "Remember data sort order", 8, 32, kPageWidth);
  d.LogChangesBox = NewCheck(page, "Log data changes", 8, 56, kPageWidth);
  d.LogUserActionsBox = NewCheck(page, "Log user actions", 8, 80, kPageWidth);
  d.LogServerLabel = NewPlacedLabel(page, "Log server:", 27, 107);
  d.LogServerEdit = NewPlacedEdit(page, 188, 104, 337, false);
  d.SkipMobileLogBox = NewCheck(page, "Skip actions logging on mobile devices", 27, 130, 497);
  d.OverrideAutoCloseBox =
      NewCheck(page, "Override global auto closure timeout", 8, 156, kPageWidth);
  d.CloseInactiveBox = NewCheck(page, "Close when inactive:", 24, 179, 285);
  const NumberBox seconds = NewNumberBox(page, 312, 177, 57, 3, 9999, 4, true);
  d.SecondsEdit = seconds.edit;
  d.SecondsSpin = seconds.spin;
  d.SecondsLabel = NewPlacedLabel(page, "seconds", 376, 180);
}

// The indents mirror the dependency that UpdateBackupControls enforces: the second radio button
// governs the check box at 28, which governs the fields at 46.
void BuildBackup(TDatabasePropertiesDialog& d, gui::TabPage& page) {
  d.GlobalBackupRadio = gui::NewRadioButton(page, "Use global backup settings");
  d.GlobalBackupRadio->SetBounds(8, 8, 300, kCheckHeight);
  d.OwnBackupRadio = gui::NewRadioButton(page, "Specify individual backup settings");
  d.OwnBackupRadio->SetBounds(8, 32, 300, kCheckHeight);
  d.MakeBackupsBox = NewCheck(page, "Make backup copies before saving", 28, 60, 497);
  d.CopiesLabel = NewPlacedLabel(page, "Number of backup copies:", 46, 87);
  const NumberBox copies = NewNumberBox(page, 372, 84, 49, 1, 99, 2, true);
  d.CopiesEdit = copies.edit;
  d.CopiesSpin = copies.spin;
  d.BackupFolderLabel = NewPlacedLabel(page, "Auto backup folder:", 46, 116);
  d.BackupFolderEdit = NewPlacedEdit(page, 46, 134, 375, false);
  d.BrowseBackupButton = gui::NewButton(page, "Browse...");
  d.BrowseBackupButton->SetBounds(424, 133, 101, 23);
}

// The folder part of a file name, with its trailing separator.
std::string FolderOf(const std::string& file_name) {
  // "/data/a.x" gives "/data/". A bare name or an empty text gives an empty string, which can
  // never equal a result of WithSeparator.
  const size_t slash = file_name.find_last_of('/');
  return slash == std::string::npos ? std::string() : file_name.substr(0, slash + 1);
}

// Brings a listed folder into the form FolderOf returns, so the two can be compared: "/data" and
// "/data/" both give "/data/", and an empty text gives "/".
std::string WithSeparator(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

void LocationChanged(TDatabasePropertiesDialog& d) {
  const std::string selected = d.LocationList->Text();
  if (selected.empty()) return;
  // Going back to the folder the database came from restores its own file name instead of
  // proposing a new one. With "/data/a.x" open, choosing "/data" shows "/data/a.x" again. A new
  // database has no initial name, so it never matches here.
  if (AnsiSameText(WithSeparator(selected), FolderOf(d.InitialFileName))) {
    d.FileNameEdit->SetText(d.InitialFileName);
    return;
  }
  // If no name can be made for the folder, the file name shown so far stays.
  try {
    d.FileNameEdit->SetText(NewDatabaseFileName(selected));
  } catch (const std::exception&) {
    ShowError("");
  }
}

// The page of the Options dialog that lists the database folders.
constexpr uint8_t kDatabaseLocationsPage = 1;

void FillLocations(TDatabasePropertiesDialog& d) {
  // The folder now shown is noted before the list is rebuilt, so that a choice made earlier in
  // this dialog survives a visit to the Options dialog.
  const std::string file_folder = FolderOf(d.FileNameEdit->Text());
  const std::string initial_folder = FolderOf(d.InitialFileName);
  d.LocationList->Clear();
  int file_match = -1;
  int initial_match = -1;
  for (const DatabaseFolder& folder : DatabaseFolders()) {
    const std::string path = ExpandAppPath(folder.path);
    const int index = d.LocationList->Add(path);
    // If two entries expand to the same path, the later one is selected.
    if (AnsiSameText(WithSeparator(path), file_folder)) file_match = index;
    if (AnsiSameText(WithSeparator(path), initial_folder)) initial_match = index;
  }
  // Without any listed folder the file name is left as it is.
  if (d.LocationList->Count() == 0) return;
  // The folder of the file name shown comes first, then that of the initial file, then the first
  // entry: with both matches at -1, max(-1, 0) selects index 0.
  d.LocationList->SetCurrentIndex(file_match >= 0 ? file_match : std::max(initial_match, 0));
  LocationChanged(d);
}

// Runs at the first show because the ticks come from AlgorithmIds, which the caller sets after the
// form has been built.
void BuildAlgorithmBoxes(TDatabasePropertiesDialog& d) {
  const std::vector<TCryptAlgorithmRec> algorithms = CryptAlgorithmList();
  constexpr int kLeft = 12;
  constexpr int kTop = 48;
  constexpr int kWidth = 261;
  TDatabasePropertiesDialog* raw = &d;
  for (size_t i = 0; i < algorithms.size(); ++i) {
    const TCryptAlgorithmRec& algorithm = algorithms[i];
    const int max_bits =
        algorithm.CipherClass != nullptr ? algorithm.CipherClass->GetMaxKeySize() : 0;
    // Boxes fill two columns row by row. The box with i = 3 goes to the right column at 12 + 261 +
    // 8 = 281 and to the second row at 48 + 1 * (17 + 4) = 69.
    gui::CheckBox* box =
        NewCheck(*d.EncryptionPage, editors::AlgorithmCaption(algorithm.Name, max_bits),
                 kLeft + (i % 2 == 0 ? 0 : kWidth + 8),
                 kTop + static_cast<int>(i / 2) * (kCheckHeight + 4), kWidth);
    box->SetTag(10 + static_cast<intptr_t>(i));
    // AlgorithmIds holds one character per chosen cipher, so a box is ticked when its id occurs
    // anywhere in the string.
    box->SetChecked(d.AlgorithmIds.find(static_cast<char>(algorithm.Id)) != std::string::npos);
    // A disabled OK button marks a dialog that is just being viewed; the caller must therefore set
    // its state before the first show.
    box->SetEnabled(d.OkButton->Enabled());
    // Keeps at least one algorithm chosen: when the click has cleared the last tick, the same box
    // is ticked again.
    box->OnClick = [raw, box](gui::Control&) {
      for (const gui::CheckBox* other : raw->AlgorithmBoxes) {
        if (other->Checked()) return;
      }
      box->SetChecked(true);
    };
    // Both containers grow together, since OK looks up the id of box i at position i of
    // AlgorithmRegistryIds.
    d.AlgorithmBoxes.push_back(box);
    d.AlgorithmRegistryIds += static_cast<char>(algorithm.Id);
  }
}

void DeleteSelectedUser(TDatabasePropertiesDialog& d) {
  const int row = d.UsersList->CurrentRow();
  // Row 0 is refused here as well as by the button rule, and -1 means that no row is selected.
  if (row <= 0 || row >= d.Users->Count()) return;
  const TPwdBaseUser* user = d.Users->GetItem(row);
  if (MsgBox("Do you want to delete " + user->Name() + " ?",
             MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) {
    return;
  }
  d.Users->Delete(row);
  d.UsersList->SetRowCount(d.Users->Count());
  // The selection stays at the same place, or moves to the new last row. Of five users, deleting
  // row 2 selects the one that moved up into it; deleting row 4 selects min(4, 3) = 3.
  d.UsersList->SetCurrentRow(std::min(row, d.Users->Count() - 1));
  UpdateUserButtons(d);
}

}  // namespace

// Members are destroyed in reverse order of declaration, which would free Users before Form; the
// explicit reset turns that round.
TDatabasePropertiesDialog::~TDatabasePropertiesDialog() {
  // The form's controls ask the working list for their rows: the form goes first.
  Form.reset();
}

void UpdateActionLogControls(TDatabasePropertiesDialog& d) {
  const bool logging = d.LogUserActionsBox->Checked();
  d.LogServerLabel->SetEnabled(logging);
  // Once the open database itself already logs user actions, its log server can be read but not
  // edited. The colour follows the tick alone, so the locked field still looks like a normal one.
  d.LogServerEdit->SetEnabled(logging && (d.Database == nullptr || !d.Database->LogUserActions()));
  SetEnabledColor(*d.LogServerEdit, logging);
  d.SkipMobileLogBox->SetEnabled(d.LogUserActionsBox->Enabled() && logging);
}

// Works from the outside in, as each step reads the enabled state that the step before has just
// set. With the global settings chosen, a ticked MakeBackupsBox keeps its tick but is disabled,
// and so everything below it is disabled too.
void UpdateBackupControls(TDatabasePropertiesDialog& d) {
  d.MakeBackupsBox->SetEnabled(d.OwnBackupRadio->Checked() && d.OwnBackupRadio->Enabled());
  const bool copies = d.MakeBackupsBox->Checked() && d.MakeBackupsBox->Enabled();
  d.CopiesEdit->SetEnabled(copies);
  for (gui::Control* c : std::initializer_list<gui::Control*>{
           d.CopiesLabel, d.BackupFolderLabel, d.BackupFolderEdit, d.BrowseBackupButton}) {
    c->SetEnabled(copies);
  }
  SetEnabledColor(*d.CopiesEdit, copies);
  SetEnabledColor(*d.BackupFolderEdit, copies);
}

// The same chain for the timeout: the override box enables CloseInactiveBox, and the seconds can
// be edited when that box is both ticked and enabled. Its label and colour depend on the tick
// alone.
void UpdateAutoCloseControls(TDatabasePropertiesDialog& d) {
  d.CloseInactiveBox->SetEnabled(d.OverrideAutoCloseBox->Checked() &&
                                 d.OverrideAutoCloseBox->Enabled());
  const bool closing = d.CloseInactiveBox->Checked();
  d.SecondsEdit->SetEnabled(closing && d.CloseInactiveBox->Enabled());
  d.SecondsLabel->SetEnabled(closing);
  SetEnabledColor(*d.SecondsEdit, closing);
}

void UpdateUserButtons(TDatabasePropertiesDialog& d) {
  // The state of the Add button doubles as the flag for whether the users may be changed. The
  // caller sets it; this function reads it and passes it on to the other controls.
  const bool adding = d.AddUserButton->Enabled();
  const int row = d.UsersList->CurrentRow();
  d.AddGroupButton->SetEnabled(adding);
  // Editing stays possible without that right, because EditUserEntry then opens the entry for
  // viewing.
  d.EditUserButton->SetEnabled(row >= 0);
  // The first entry can be edited but not deleted.
  d.DeleteUserButton->SetEnabled(adding && row > 0);
  d.AutoLogonBox->SetEnabled(adding && d.Users->HasUserOfKind(kUserKindAnyWindows));
  // Requiring a logon needs at least one entry besides the first, which that option disables.
  d.RequireLogonBox->SetEnabled(adding && d.Users->Count() > 1);
}

void FirstShowDatabaseProperties(TDatabasePropertiesDialog& d) {
  if (d.Shown) return;
  // Until this is set, the handlers of the name and the location list do nothing, so the caller
  // can fill the controls without side effects.
  d.Shown = true;
  d.Pages->SetCurrentIndex(0);
  // Called directly to bring the retype field in line with the password the caller has filled in.
  d.PasswordEdit->OnChange(*d.PasswordEdit);
  d.Form->SetCaption(d.NameEdit->Text() + " properties");
  // Both values must be taken before FillLocations, which may write a proposed path into
  // FileNameEdit. An empty name at this point means a new database; afterwards the field would no
  // longer tell.
  d.IsNew = d.FileNameEdit->Text().empty();
  d.InitialFileName = d.FileNameEdit->Text();
  FillLocations(d);
  BuildAlgorithmBoxes(d);
  d.UsersList->SetRowCount(d.Users->Count());
  UpdateUserButtons(d);
}

void DatabasePropertiesOk(TDatabasePropertiesDialog& d) {
  // In a read-only view OK neither checks nor closes; the window is left through Cancel.
  if (d.ReadOnly) return;
  editors::PropertiesOkInput input;
  input.name = d.NameEdit->Text();
  input.password = d.PasswordEdit->Text();
  input.retype = d.RetypeEdit->Text();
  input.min_password = d.MinBasePassword;
  input.require_logon = d.RequireLogonBox->Checked();
  input.users = d.Users.get();
  input.is_new = d.IsNew;
  input.initial_file_name = d.InitialFileName;
  input.file_name = d.FileNameEdit->Text();
  std::error_code error;
  // The overload with an error code does not throw: a path that cannot be examined counts as a
  // file that does not exist.
  input.initial_file_exists =
      !d.InitialFileName.empty() && std::filesystem::is_regular_file(d.InitialFileName, error);
  input.copies_text = d.CopiesEdit->Text();
  input.seconds_text = d.SecondsEdit->Text();
  // The check asks its questions through this callback. The location question offers Cancel as a
  // third answer; the others are warnings with No as the default.
  const editors::PropertiesOkOutcome outcome = editors::CheckPropertiesOk(
      input, [](editors::PropertiesQuestion question, const std::string& text) {
        return question == editors::PropertiesQuestion::LocationChange
                   ? MsgBox(text, MB_YESNOCANCEL | MB_ICONQUESTION)
                   : MsgBox(text, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2);
      });
  // The name and the location answer are taken over even when the check refuses, so the user goes
  // on with the name as the check returned it.
  d.NameEdit->SetText(outcome.name);
  d.LocationAnswer = outcome.location_answer;
  // The check worked on the dialog's own users list, so the rows are drawn again whatever the
  // outcome.
  d.UsersList->Invalidate();
  if (!outcome.accepted) {
    // A refusal without an error text leaves the current page alone unless it concerns the users.
    // The page value is used as a tab index, so PropertiesPage must keep the order in which the
    // tabs are added.
    if (!outcome.error.empty() || outcome.page == editors::PropertiesPage::Users) {
      d.Pages->SetCurrentIndex(static_cast<int>(outcome.page));
    }
    if (!outcome.error.empty()) MsgBox(outcome.error, MB_OK | MB_ICONERROR);
    // Focus is set after the page switch, since a control on a hidden page cannot take it.
    if (outcome.focus == editors::PropertiesFocus::NameEdit) d.NameEdit->SetFocus();
    if (outcome.focus == editors::PropertiesFocus::PasswordEdit) d.PasswordEdit->SetFocus();
    return;
  }
  if (outcome.uncheck_backup_copies) d.MakeBackupsBox->SetChecked(false);
  if (outcome.uncheck_close_inactive) d.CloseInactiveBox->SetChecked(false);
  std::string checked;
  // Collects the ids of the ticked boxes in registry order: with boxes 0 and 2 ticked, characters
  // 0 and 2 of AlgorithmRegistryIds. The merge also receives the former ids.
  for (size_t i = 0; i < d.AlgorithmBoxes.size(); ++i) {
    if (d.AlgorithmBoxes[i]->Checked()) checked += d.AlgorithmRegistryIds[i];
  }
  d.AlgorithmIds = editors::MergeAlgorithmIds(d.AlgorithmIds, checked);
  // Reached after all checks have passed; this is what ends the modal loop with success.
  d.Form->SetModalResult(gui::kModalOk);
}

std::unique_ptr<TDatabasePropertiesDialog> ShowDatabaseProperties(gui::Form* parent) {
  auto d = std::make_unique<TDatabasePropertiesDialog>();
  d->Users = std::make_unique<TPwdBaseUsersList>(nullptr);
  d->Form = NewOptionsDialogForm(parent, " ", 550, 355);
  gui::Form& form = *d->Form;
  form.SetName("DatabasePropertiesForm");
  d->Pages = gui::NewTabControl(form);
  d->Pages->SetBounds(6, 6, 539, 311);
  gui::TabPage* general = d->Pages->AddPage("General");
  gui::TabPage* users = d->Pages->AddPage("Users");
  d->EncryptionPage = d->Pages->AddPage("Encryption");
  gui::TabPage* parameters = d->Pages->AddPage("Parameters");
  gui::TabPage* backup = d->Pages->AddPage("Backup");
  // The pages get consecutive help contexts in tab order, from 421 for General to 425 for Backup.
  int context = 421;
  for (gui::TabPage* page : {general, users, d->EncryptionPage, parameters, backup}) {
    page->SetHelpContext(context++);
  }
  BuildGeneral(*d, *general);
  BuildUsers(*d, *users);
  gui::Label* algorithms = gui::NewWordWrapLabel(
      *d->EncryptionPage,
      "The following encryption algorithms will be used to protect this database:");
  algorithms->SetBounds(8, 8, kPageWidth, 33);
  BuildParameters(*d, *parameters);
  BuildBackup(*d, *backup);
  // OK carries no modal result of its own, so a click runs DatabasePropertiesOk without closing
  // the form.
  d->OkButton = NewDialogButton(form, "OK", 386, 325, gui::kModalNone);
  d->CancelButton = NewDialogButton(form, "Cancel", 470, 325, gui::kModalCancel);
  form.SetDefaultButton(d->OkButton);
  form.SetCancelButton(d->CancelButton);

  // The dialog lives on the heap, so this pointer stays valid while the unique_ptr is handed on to
  // the caller.
  TDatabasePropertiesDialog* raw = d.get();
  d->NameEdit->OnChange = [raw](gui::Control&) {
    if (raw->Shown) raw->Form->SetCaption(raw->NameEdit->Text() + " properties");
  };
  d->PasswordEdit->OnChange = [raw](gui::Control&) {
    // While the field still shows the mask, the password is unchanged and need not be retyped; any
    // other text, even an empty one, enables the second field.
    const bool retype = raw->PasswordEdit->Text() != editors::kKeptPasswordMask;
    raw->RetypeEdit->SetEnabled(retype);
    raw->RetypeLabel->SetEnabled(retype);
    SetEnabledColor(*raw->RetypeEdit, retype);
  };
  d->LocationList->OnChange = [raw](gui::Control&) {
    if (raw->Shown) LocationChanged(*raw);
  };
  // The database's own backup folder, chosen like the program's (the folder is made first).
  d->BrowseBackupButton->OnClick = [raw](gui::Control&) {
    const std::string start = ExpandAppPath(raw->BackupFolderEdit->Text());
    if (!start.empty()) ForcePrivateFolder(start);
    if (auto chosen = gui::ChooseFolder(
            raw->Form.get(), LoadResString("Choose folder where backup files will be stored:"),
            start)) {
      raw->BackupFolderEdit->SetText(*chosen);
    }
  };
  // The Options dialog at its database locations; after OK the list shows the folders anew.
  d->ManageLocationsButton->OnClick = [raw](gui::Control&) {
    gui::ShellServices* shell = gui::Services().shell;
    if (shell != nullptr && shell->ShowOptions(kDatabaseLocationsPage)) FillLocations(*raw);
  };
  d->UsersList->OnSelectionChange = [raw](gui::ListView&) { UpdateUserButtons(*raw); };
  d->DeleteUserButton->OnClick = [raw](gui::Control&) { DeleteSelectedUser(*raw); };
  d->AddUserButton->OnClick = [raw](gui::Control&) { EditUserEntry(*raw, false, false); };
  d->AddGroupButton->OnClick = [raw](gui::Control&) { EditUserEntry(*raw, false, true); };
  d->EditUserButton->OnClick = [raw](gui::Control&) { EditUserEntry(*raw, true, false); };
  d->UsersList->OnDoubleClick = [raw](gui::Control&) {
    // The buttons are refreshed first, so the test below sees the current row and a double click
    // with no row selected does nothing.
    UpdateUserButtons(*raw);
    if (raw->EditUserButton->Enabled()) raw->EditUserButton->Click();
  };
  d->RequireLogonBox->OnClick = [raw](gui::Control&) {
    // The first entry is enabled exactly when no logon is required, so ticking the box disables it
    // and the list must redraw its overlay.
    if (!raw->Users->Empty()) raw->Users->GetItem(0)->SetEnabled(!raw->RequireLogonBox->Checked());
    raw->UsersList->Invalidate();
  };
  d->LogUserActionsBox->OnClick = [raw](gui::Control&) { UpdateActionLogControls(*raw); };
  for (gui::Control* c : std::initializer_list<gui::Control*>{
           d->GlobalBackupRadio, d->OwnBackupRadio, d->MakeBackupsBox}) {
    c->OnClick = [raw](gui::Control&) { UpdateBackupControls(*raw); };
  }
  for (gui::Control* c :
       std::initializer_list<gui::Control*>{d->OverrideAutoCloseBox, d->CloseInactiveBox}) {
    c->OnClick = [raw](gui::Control&) { UpdateAutoCloseControls(*raw); };
  }
  d->OkButton->OnClick = [raw](gui::Control&) { DatabasePropertiesOk(*raw); };
  form.OnShow = [raw](gui::Control&) { FirstShowDatabaseProperties(*raw); };
  PrepareDialog(form, true);
  return d;
}

}  // namespace pelorin
