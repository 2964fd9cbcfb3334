#pragma once

// What the other folders call of the record window and the editing dialogs, the column lists, the
// password generator and the change-log window, as the shell and the reports call them. Operations
// are added here as their callers are built; each has a body that says the service is missing, so a
// fake needs to override only what its test uses.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/exception.h"
#include "gui/drawing/image.h"
#include "gui/forms/form.h"
#include "platform/memory/secure_buffer.h"
#include "platform/system/guid.h"

namespace pelorin {
class TPwdBase;
class TPwdFileAttach;
class TPwdFolder;
class TPwdItem;
class TPwdPassword;
}  // namespace pelorin

namespace pelorin {
class TPwdItem;
class TzqColumnsList;
}  // namespace pelorin

namespace pelorin {
class TPwdBaseUsersList;
class TUpDown;
}  // namespace pelorin

namespace pelorin::gui {

class Button;

// ---- What the main window and the workspace use of the editors ----

// A dialog built by an editors' builder and not shown yet: the caller sets its fields, runs its
// form modally (1 OK, 2 Cancel), reads the fields and frees the object.
class EditorDialog {
 public:
  virtual ~EditorDialog() = default;
  virtual Form& DialogForm() = 0;
};

// The "Password generator" dialog: its OK and Cancel buttons and, after OK, the password.
class PasswordGeneratorDialog : public EditorDialog {
 public:
  virtual Button& OkButton() = 0;
  virtual Button& CancelButton() = 0;
  virtual SecureBuffer Password() const = 0;
};

// Password classes of GeneratePassword.
inline constexpr uint8_t kPasswordUpperCase = 1;
inline constexpr uint8_t kPasswordLowerCase = 2;
inline constexpr uint8_t kPasswordDigits = 4;
inline constexpr uint8_t kPasswordSpecial = 8;

class Control;
class Edit;

// ---- Record window, folder properties, image picker ----

// What the shell sets and reads of the record window; the editors' window object extends it.
struct RecordWindowCommon {
  virtual ~RecordWindowCommon() = default;
  std::unique_ptr<gui::Form> Form;
  // Disabled by the caller when the user may not modify the record.
  gui::Button* OkButton = nullptr;
  // An existing record is edited (false: a new one); set before BuildFieldEditors.
  bool ExistingRecord = false;
  // The caption while the title is empty; set before BuildFieldEditors.
  std::string CaptionBase;
  // The record the window works on; the image picker replaces it when the database was
  // reloaded meanwhile and sets it to nullptr when the record is gone. Read back after the run.
  TPwdPassword* Record = nullptr;
  // The window's own actions (custom images edited) left the database modified, also on Cancel.
  bool IconsChanged = false;
  // After the values were stored without the checks of OK (the program ended the window): the
  // names of the fields whose edited value did not pass them and kept their stored value.
  std::vector<std::string> KeptValues;
  // After the attachments were merged: the names of attached files that another user removed
  // meanwhile, whose content was not there any more to keep.
  std::vector<std::string> LostFiles;
};

// What the shell sets and reads of the "Folder properties" dialog.
struct FolderPropertiesCommon {
  virtual ~FolderPropertiesCommon() = default;
  std::unique_ptr<gui::Form> Form;
  gui::Edit* NameEdit = nullptr;
  // Set by the caller; the image picker replaces it after a reload and sets it to nullptr when
  // the folder is gone. Read back after the run.
  TPwdFolder* Folder = nullptr;
  int32_t IconIndex = 0;
};

// ---- end of the record window block ----

// ---- Database properties ----
class CheckBox;
class ComboBox;
class Memo;
class RadioButton;

// The controls of the database properties dialog that its caller fills and reads.
struct DatabasePropertiesControls {
  Button* OkButton = nullptr;
  // General
  Edit* NameEdit = nullptr;
  Edit* PasswordEdit = nullptr;
  Memo* DescriptionEdit = nullptr;
  Memo* FileNameEdit = nullptr;
  ComboBox* LocationList = nullptr;
  Button* ManageLocationsButton = nullptr;
  // Users: the page's first button and the logon boxes.
  Button* FirstUsersButton = nullptr;
  CheckBox* RequireLogonBox = nullptr;
  CheckBox* AutoLogonBox = nullptr;
  // Parameters
  CheckBox* ConcurrentWriteBox = nullptr;
  CheckBox* RememberSortBox = nullptr;
  CheckBox* LogChangesBox = nullptr;
  CheckBox* LogUserActionsBox = nullptr;
  Edit* LogServerEdit = nullptr;
  CheckBox* SkipMobileLogBox = nullptr;
  CheckBox* OverrideAutoCloseBox = nullptr;
  CheckBox* CloseInactiveBox = nullptr;
  TUpDown* SecondsSpin = nullptr;
  // Backup
  RadioButton* GlobalBackupRadio = nullptr;
  RadioButton* OwnBackupRadio = nullptr;
  CheckBox* MakeBackupsBox = nullptr;
  TUpDown* CopiesSpin = nullptr;
  Edit* BackupFolderEdit = nullptr;
};

// The database properties dialog, built and not shown: the caller fills the controls and the
// values below, runs the form modally and after OK reads them back.
class DatabasePropertiesView : public EditorDialog {
 public:
  virtual const DatabasePropertiesControls& Controls() const = 0;
  virtual void SetDatabase(TPwdBase* database) = 0;
  // The cipher id string (the file's cascade order); OK merges the checked ciphers into it.
  virtual std::string& CryptAlgorithms() = 0;
  // The working copy of the database's users.
  virtual TPwdBaseUsersList& Users() = 0;
  virtual void SetReadOnlyView(bool read_only) = 0;
  // The page shown first (0 General ... 4 Backup).
  virtual void SetInitialPage(int page) = 0;
  // After OK: the answer to the question whether to move the file to the new place (IDYES
  // moves it; 0 when it was not asked).
  virtual int MoveAnswer() const = 0;
  // The enabling rules of the action-log, backup and auto-close controls.
  virtual void UpdateActionLogControls() = 0;
  virtual void UpdateBackupControls() = 0;
  virtual void UpdateAutoCloseControls() = 0;
};
// ---- end of database properties ----

// ---- Columns and fields customising ----
// One field definition in the working list of the "Customize fields" dialog. Id: the field's
// id; -id - 2 for a field of an inherited list (the folder gets copies); -1 for a field added
// in the dialog.
struct TFieldEditRec {
  std::string Name;
  uint8_t DataType = 0;  // 1 String, 2 Date, 3 Integer, 4 Float, 6 Checkbox
  uint8_t Kind = 0;      // field option; 0xF0 and above: a system field
  int32_t Id = -1;
  int32_t Order = 0;  // editing order within the section
  uint8_t Group = 0;  // section index
  std::string Description;
  std::string DefaultValue;      // display form
  std::string PredefinedValues;  // one per line
};

// The "Customize fields" dialog, built and not shown: the caller fills the working list and the
// sections, runs the form modally and after OK reads both back in the dialog's order.
class CustomizeFieldsView : public EditorDialog {
 public:
  // Takes the records, sorts them by section, then order, and selects the first row.
  virtual void SetFields(std::vector<TFieldEditRec> fields) = 0;
  virtual std::vector<TFieldEditRec> Fields() const = 0;
  // The first section is selected.
  virtual void SetSectionNames(const std::vector<std::string>& names) = 0;
  virtual std::vector<std::string> SectionNames() const = 0;
};
// ---- end of columns and fields customising ----

class EditorServices {
 public:
  virtual ~EditorServices() = default;

  // ---- Shell: windows the program ends, attachments, dialogs, generator ----
  // True for the windows that keep their edits when the program ends them (the record window
  // and its description editor): CloseSecondaryWindows gives them OK instead of Cancel.
  virtual bool KeepsEditsWhenEndedByProgram(const Form& /*form*/) const { return false; }
  // Writes the attachments into a folder the user picks ("Select folder to save files:"), each
  // under the last component of its stored name; nothing when the user cancels. The caller
  // keeps the list.
  virtual void ExtractAttachments(const std::vector<TPwdFileAttach*>& /*attachments*/) {
    Missing("ExtractAttachments");
  }
  virtual std::unique_ptr<PasswordGeneratorDialog> ShowPasswordGenerator(Form* /*parent*/) {
    Missing("ShowPasswordGenerator");
  }
  // Runs the "%s permissions" dialog for a folder or record; true when the item's permissions
  // were changed with the current database still locked (the caller saves and unlocks).
  virtual bool EditPermissions(TPwdItem& /*item*/, const std::string& /*title*/,
                               bool /*read_only*/) {
    Missing("EditPermissions");
  }
  // Length characters from the classes (kPassword*), the custom characters, less the excluded
  // ones, or following the template.
  virtual SecureBuffer GeneratePassword(int32_t /*length*/, uint8_t /*classes*/,
                                        std::string_view /*custom*/, std::string_view /*excluded*/,
                                        std::string_view /*password_template*/) {
    Missing("GeneratePassword");
  }

  // ---- Options dialog and hot keys ----
  // What the Options dialog hands back to the options command of the main window.
  struct OptionsOutcome {
    int modal_result = 0;            // 1 OK, 2 Cancel
    bool databases_changed = false;  // the folder list was edited; act on it only after OK
  };
  // Builds the Options dialog over `parent`, opens it at `start_page` (1 the Locations page,
  // other values the General page), runs it modally and frees it.
  virtual OptionsOutcome ShowOptionsDialog(Form* parent, int start_page) {
    (void)parent;
    (void)start_page;
    throw Exception("The Options dialog is not available.");
  }
  // One stored hot key of the browser-side commands: its command word ("SaveForm", "FillForm",
  // "GenPwd", "OpenVornak") and its value (a Windows virtual-key code in bits 0-15, modifier
  // bits 0x100000 Shift, 0x200000 Ctrl, 0x400000 Alt, 0x800000 Windows key, 0x4000000 off).
  struct FormHotKey {
    std::string command;
    uint32_t value = 0;
  };
  // The hot keys as the settings hold them, in command order; none without the editors.
  virtual std::vector<FormHotKey> StoredFormHotKeys() { return {}; }
  // The display text of a hot-key value ("Ctrl+Alt+S"); empty without the editors.
  virtual std::string HotKeyToText(uint32_t hot_key) {
    (void)hot_key;
    return {};
  }
  // ---- end of options dialog and hot keys ----

  // ---- Record window, attachments, folder and file properties, image picker ----
  // Builds the record window over `owner`; it is the current record window until it is freed.
  virtual std::unique_ptr<RecordWindowCommon> BuildRecordWindow(gui::Form* owner);
  // The record window while one exists, else nullptr.
  virtual RecordWindowCommon* CurrentRecordWindow();
  // Lays out one labelled editor per field of the record's folder and prepares the window.
  virtual void BuildFieldEditors(RecordWindowCommon& window, TPwdPassword& record);
  // After the record was found again in a reloaded database: the editors work on its fields.
  virtual void RebindFieldEditors(RecordWindowCommon& window, TPwdPassword& record);
  // validate_only: checks every editor (shows why one is invalid, false); else writes every
  // editor's value (and the icon) into the record, which is in edit or insert state.
  virtual bool StoreFieldValues(RecordWindowCommon& window, TPwdPassword& record,
                                bool validate_only);
  // Full paths, one per line (CR LF): added to the window's pending attachments.
  virtual void AddAttachments(RecordWindowCommon& window, const std::string& file_names);
  // The same for a list of full paths (a name may hold CR or LF).
  virtual void AddAttachmentFiles(RecordWindowCommon& window,
                                  const std::vector<std::string>& paths);
  // Makes the record's attachments those of the window (nothing when the page was never shown).
  virtual void MergePendingAttachments(RecordWindowCommon& window, TPwdPassword& record);
  // The description editor of the record window while it is shown, else nullptr; closing all
  // secondary windows ends it with 1.
  virtual gui::Form* DescriptionEditorWindow();
  // Builds and prepares the "Folder properties" dialog; it is not shown.
  virtual std::unique_ptr<FolderPropertiesCommon> ShowFolderProperties(gui::Form* parent);
  // The image picker under an icon box; see FolderPropertiesCommon for `item`.
  virtual bool PickImage(gui::Control& icon_box, TPwdBase& database, int32_t& icon_number,
                         TPwdItem*& item);
  // ---- end of the record window block ----

  // ---- Custom icons of the tree and the record list ----
  // The picture of one stored custom icon variant (the bytes of an icon file), as the image
  // dialogs show it; a null image when the bytes cannot be read or the editors are not there.
  virtual Image CustomIconImage(const std::string& block) const;
  // ---- end of the custom icons ----

  // ---- Database properties ----
  virtual std::unique_ptr<DatabasePropertiesView> BuildDatabaseProperties(Form* /*parent*/) {
    Missing("BuildDatabaseProperties");
  }
  // ---- end of database properties ----

  // ---- Columns and fields customising ----
  // "Setup columns" on `columns` (options: kColumnsCaptionsStored and the like; the width of a
  // character of the list's font when known); true after OK, the list then holds the choice.
  virtual bool ShowColumnsDialog(TzqColumnsList& /*columns*/, uint8_t /*options*/,
                                 std::optional<int32_t> /*char_width*/, Form* /*parent*/) {
    Missing("ShowColumnsDialog");
  }
  virtual std::unique_ptr<CustomizeFieldsView> ShowCustomizeFields(Form* /*parent*/) {
    Missing("ShowCustomizeFields");
  }
  // ---- end of columns and fields customising ----

  // ---- Change log ----
  // The change-log window of the database, of the item with the GUID given or of the whole
  // database (std::nullopt); it stays open beside the main window.
  virtual void ShowChangesLog(Form* /*parent*/, TPwdBase& /*database*/,
                              std::optional<TGuid> /*item*/) {
    Missing("ShowChangesLog");
  }
  // ---- end of the change log ----

 protected:
  // Raises the error of a service that is not there.
  [[noreturn]] static void Missing(const char* operation);
};

}  // namespace pelorin::gui
