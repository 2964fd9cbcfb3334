#pragma once

// The database properties dialog: five pages (General, Users, Encryption, Parameters, Backup)
// over a working copy of the database's users. The caller fills the controls from the
// database, runs the form modally and, after OK, moves the values back.

#include <memory>
#include <string>
#include <vector>

namespace pelorin {

class TPwdBase;
class TPwdBaseUsersList;
class TUpDown;

namespace gui {
class Button;
class CheckBox;
class ComboBox;
class Edit;
class Form;
class Label;
class ListView;
class Memo;
class RadioButton;
class TabControl;
class TabPage;
}  // namespace gui

struct TDatabasePropertiesDialog {
  std::unique_ptr<gui::Form> Form;
  gui::TabControl* Pages = nullptr;
  gui::Button* OkButton = nullptr;
  gui::Button* CancelButton = nullptr;
  // General
  gui::Edit* NameEdit = nullptr;
  gui::Edit* PasswordEdit = nullptr;
  gui::Label* RetypeLabel = nullptr;
  gui::Edit* RetypeEdit = nullptr;
  gui::Memo* DescriptionEdit = nullptr;
  gui::ComboBox* LocationList = nullptr;
  gui::Button* ManageLocationsButton = nullptr;
  gui::Memo* FileNameEdit = nullptr;
  // Users
  gui::ListView* UsersList = nullptr;
  gui::Button* AddUserButton = nullptr;
  gui::Button* AddGroupButton = nullptr;
  gui::Button* EditUserButton = nullptr;
  gui::Button* DeleteUserButton = nullptr;
  gui::CheckBox* RequireLogonBox = nullptr;
  gui::CheckBox* AutoLogonBox = nullptr;
  // Encryption: one box per registered cipher, in registry order.
  gui::TabPage* EncryptionPage = nullptr;
  std::vector<gui::CheckBox*> AlgorithmBoxes;
  std::string AlgorithmRegistryIds;  // the id of each box, in box order
  // Parameters
  gui::CheckBox* ConcurrentWriteBox = nullptr;
  gui::CheckBox* RememberSortBox = nullptr;
  gui::CheckBox* LogChangesBox = nullptr;
  gui::CheckBox* LogUserActionsBox = nullptr;
  gui::Label* LogServerLabel = nullptr;
  gui::Edit* LogServerEdit = nullptr;
  gui::CheckBox* SkipMobileLogBox = nullptr;
  gui::CheckBox* OverrideAutoCloseBox = nullptr;
  gui::CheckBox* CloseInactiveBox = nullptr;
  gui::Edit* SecondsEdit = nullptr;
  TUpDown* SecondsSpin = nullptr;
  gui::Label* SecondsLabel = nullptr;
  // Backup
  gui::RadioButton* GlobalBackupRadio = nullptr;
  gui::RadioButton* OwnBackupRadio = nullptr;
  gui::CheckBox* MakeBackupsBox = nullptr;
  gui::Label* CopiesLabel = nullptr;
  gui::Edit* CopiesEdit = nullptr;
  TUpDown* CopiesSpin = nullptr;
  gui::Label* BackupFolderLabel = nullptr;
  gui::Edit* BackupFolderEdit = nullptr;
  gui::Button* BrowseBackupButton = nullptr;

  TPwdBase* Database = nullptr;
  std::string AlgorithmIds;
  std::string InitialFileName;
  bool IsNew = false;
  int LocationAnswer = 0;
  std::unique_ptr<TPwdBaseUsersList> Users;
  bool ReadOnly = false;
  bool Shown = false;
  int MinBasePassword = 8;

  ~TDatabasePropertiesDialog();
};

// Builds the form with every control and handler and an empty working users list; fills no
// value and does not show it.
std::unique_ptr<TDatabasePropertiesDialog> ShowDatabaseProperties(gui::Form* parent);

// The enabling rules of the Parameters and Backup pages; the caller runs each once after
// filling the controls.
void UpdateActionLogControls(TDatabasePropertiesDialog& d);
void UpdateBackupControls(TDatabasePropertiesDialog& d);
void UpdateAutoCloseControls(TDatabasePropertiesDialog& d);
// The button rules of the users page.
void UpdateUserButtons(TDatabasePropertiesDialog& d);
// The once-only steps of the first show (caption, location list, algorithm boxes, users).
void FirstShowDatabaseProperties(TDatabasePropertiesDialog& d);
// The OK button: the checks, then closing with result 1 when they pass.
void DatabasePropertiesOk(TDatabasePropertiesDialog& d);

}  // namespace pelorin
