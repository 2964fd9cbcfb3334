#pragma once

// What the other folders call of the workspace of open databases (open, log on, save, lock, reload,
// close), the tree and the record list of the main window, as the editors, the integration and the
// reports call them. Operations are added here as their callers are built; each has a body that
// says the service is missing, so a fake needs to override only what its test uses.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/exception.h"
#include "gui/services/service_registry.h"
#include "platform/memory/secure_buffer.h"

namespace pelorin {
class TPwdBase;
class TPwdFolder;
class TPwdItem;
}  // namespace pelorin

namespace pelorin {
class TPwdFolder;
class TPwdPassword;
}  // namespace pelorin

namespace pelorin::gui {

class Form;
class ImageList;
class TreeNode;
class TreeView;

// ---- Used by the record window, the folder dialog and the image picker ----
// The layout of the shared 16 x 16 image list: image 1 the default folder, the 22 built-in
// record icons from FirstRecordIconIndex, the custom icons of the databases from
// BuiltInIconCount (each database's from its CustomIconBase).
inline constexpr int32_t FirstRecordIconIndex = 12;
inline constexpr int32_t BuiltInIconCount = 34;
inline constexpr int32_t kBuiltInRecordIcons = 22;
// ---- end of the record window block ----

// How long the commands' lock of a shared database waits for another program's lock before
// the user is asked to retry (ShellServices::LockDatabase), in seconds.
inline constexpr int32_t kLockWaitSeconds = 10;

// ---- Used by the users, groups and permissions dialogs ----
// The accounts' pictures in the shared image list: a user (database user or operating-system
// user), a group (database group or operating-system group), and the overlay number that marks
// a disabled account.
inline constexpr int32_t kAppImageUser = 7;
inline constexpr int32_t kAppImageGroup = 8;
inline constexpr int32_t kAppOverlayDisabled = 1;
// ---- end of the accounts' pictures ----

// ---- Used by the export ----
// What the main window's record list shows: row i is entry i of the database's Records.
struct RecordListState {
  // The current database and folder (for the expired-records node the database itself); both
  // nullptr while the list shows none.
  TPwdBase* database = nullptr;
  TPwdFolder* folder = nullptr;
  int32_t rows = 0;
  // The selected rows in list order.
  std::vector<int32_t> selected_rows;
};
// ---- end of the export block ----

class ShellServices {
 public:
  virtual ~ShellServices() = default;

  // ---- Used by the password generator and the record window ----
  // A secret the user copies from an edit (a generated password, a password shown in clear):
  // offered on the clipboard for one paste and withdrawn after the copy time, as the copies of
  // a record's fields are. Raises when the clipboard cannot be taken.
  virtual void CopySecretToClipboard(std::string_view /*text*/) {
    throw Exception("The clipboard is not available: the application shell is not available.");
  }

  // ---- Used by the Options dialog ----
  // Every database found in the database folders, open or not, in list order; none without
  // the shell.
  virtual std::vector<TPwdBase*> DatabaseList() { return {}; }
  // Saves every open, modified database with a backup copy and closes every open database,
  // without asking.
  virtual void CloseAllDatabases() {
    throw Exception("The databases cannot be closed: the application shell is not available.");
  }
  // Reads the options into the program and applies them to the main window; nothing happens
  // when there is no main window.
  virtual void ApplySettings() {}
  // The administrators' file ("RJV.ini" of the first database folder that has one); empty when
  // there is none.
  virtual std::string AdminIniFile() { return {}; }
  // The automatic backup folder in use (the default of the setting "BackupPath"); empty
  // without the shell.
  virtual std::string BackupFolder() { return {}; }
  // ---- end of the Options dialog's operations ----

  // ---- Used by the record window, the folder dialog and the image picker ----
  // The shared image list (AppImages); nullptr while there is none.
  virtual gui::ImageList* AppImages();
  // The main window, or nullptr.
  virtual gui::Form* MainForm();
  // The exclusive lock of a shared database, asking to retry on failure; false when the user
  // gave up; true without locking for other databases. `seconds`: how long it waits for
  // another program's lock before it asks (kLockWaitSeconds for the commands).
  [[nodiscard]] virtual bool LockDatabase(TPwdBase& database, int32_t seconds, bool force);
  virtual void UnlockDatabase(TPwdBase& database, bool force);
  // Reads the database again when another program saved it since; true when it did (every item
  // of it was replaced then). One that cannot be read again is closed and the failure raised.
  virtual bool ReloadIfChangedByOthers(TPwdBase& database);
  // Rebuilds the main window's tree and record list; true when something changed.
  virtual bool RebuildTreeAndList(bool keep_list_selection, bool rescan, bool expand,
                                  bool only_if_changed);
  // The rights on the database (nullptr: the selected one); false when there is none.
  virtual bool CurrentUserHasRight(const std::string& rights, TPwdBase* database);
  // Rebuilds the custom part of AppImages for every database (and each one's CustomIconBase).
  virtual void LoadCustomIcons();
  // Re-points the custom-icon nodes of the main tree for the database.
  virtual void UpdateCustomIconIndexes(TPwdBase& database);
  // The user or group whose GUID makes the first 16 bytes of `text`, else "<unknown>".
  virtual void UserNameFromGuid(TPwdBase& database, const std::string& text, std::string& name);
  // The settings globals of the record window.
  virtual bool DefShowPassword();
  virtual bool DefExpTimeEnabled();
  virtual int32_t DefExpTime();
  // The request to bring the next progress window to the front.
  virtual void SetProgressToFront(bool value);
  // ---- end of the record window block ----
  // ---- Used by the database properties dialog ----
  // The Options dialog opened at `start_page`; true when it was closed with OK.
  virtual bool ShowOptions(uint8_t start_page);
  // ---- end of the database properties dialog's operations ----

  // ---- Used by the change-log window ----
  // The texts of the change-log actions by action code; empty without the shell.
  virtual const std::vector<std::string>& ActionNames();
  // Saves a modified shared database at once (nothing for the others).
  virtual void SaveIfModified(TPwdBase& database);
  // Shows the item in the main window: its folder selected in the tree and, for a record, its
  // row selected in the record list.
  virtual void LocateItem(TPwdBase& database, TPwdItem& item);
  // The main window's 16 x 16 toolbar images, or nullptr.
  virtual gui::ImageList* ToolbarImages16();
  // ---- end of the change-log window's operations ----

  // ---- Used by the import of text files ----
  // The folder (or database) of the main window's selected tree node, the expired-records node
  // giving its database; nullptr when nothing is selected or there is no main window.
  virtual TPwdFolder* SelectedTreeFolder() { return nullptr; }
  // ---- end of the import's operations ----

  // ---- What printing from the editors' windows uses ----
  // The folder of the report templates, with a trailing separator (empty when unknown).
  virtual std::string ReportsFolder() { return {}; }
  // ---- end of the printing operations ----

  // ---- What the report template editor uses ----
  // The main window's current database, or none.
  virtual TPwdBase* CurrentDatabase() { return nullptr; }
  // The width of one character of the record list's font (its average character width plus its
  // overhang), by which column widths in characters are measured; 0 when unknown.
  virtual int32_t RecordListCharWidth() { return 0; }
  // ---- end of the template editor's operations ----
  // ---- Used by the export ----
  // The state of the main window's record list; an empty state without the shell.
  virtual RecordListState CurrentRecordList() { return {}; }
  // ---- end of the export operations ----
  // ---- Used by the fill wizard ----
  // Scans the database folders again and reloads the databases that changed (the list keeps the
  // objects that exist). Nothing to scan without the shell.
  virtual void RefreshDatabases() {}
  // (Opening a database with its logon: OpenDatabase of the synchronisation's block.)
  // (Hiding the program's windows and the foreground hand-over: the web-form requests' block.)
  // Adds the sub-folders the user may see below a tree node whose data is a folder or database
  // (node data: the item's address; 1 marks the expired-records entry, which `show_expired`
  // adds where the folder has its own fields), each level sorted by name; expand_all opens
  // every level. True when a node was added. Without the shell nothing is added.
  virtual bool AddFolderNodes(gui::TreeView& tree, gui::TreeNode& node, bool show_expired,
                              bool expand_all) {
    (void)tree;
    (void)node;
    (void)show_expired;
    (void)expand_all;
    return false;
  }
  // The setting "ExpandFolders": an opened database shows all its folders expanded.
  virtual bool ExpandFoldersSetting() { return false; }
  // ---- end of the fill wizard's operations ----

  // ---- Web-form requests ----
  // Hides every visible window of the program while a browser request is served (once per
  // request; each remembers its place in the stacking order). Nothing without the shell.
  virtual void HideAllForms() {}
  // Forgets what an earlier request hid: the application was not hidden, no forms are.
  virtual void ClearHiddenFormsState() {}
  // Hides the application again when it was not visible before the request hid the forms.
  virtual void HideAppIfItWasHidden() {}
  // Shows the windows the request hid again, in their old order, without activating them.
  virtual void RestoreHiddenForms() {}
  // The foreground hand-over with the hooked browser; with the application window (made visible
  // first) or without a window.
  virtual void ActivateAppHandshake(bool with_app_window) { (void)with_app_window; }
  // The browser window of the current request, to which the hand-over posts its activation.
  virtual void SetHookTargetWindow(uint32_t window) { (void)window; }
  // Shows the record list of the tree's selection again (the selection-change handler).
  virtual void RefreshTreeSelection() {}
  // The record window over `folder` for a new record (existing false) or `record`, with the
  // values text applied first (pairs "name"="value", comma-separated); `quiet` stores them
  // without showing the window. The record, or nullptr when nothing was stored.
  virtual TPwdPassword* EditRecordWithValues(bool existing, const std::string& values,
                                             TPwdFolder& folder, TPwdPassword* record, bool quiet) {
    (void)existing;
    (void)values;
    (void)folder;
    (void)record;
    (void)quiet;
    throw Exception("Records cannot be edited: the application shell is not available.");
  }
  // (Saving with a backup copy first: SaveDatabase of the synchronisation's block.)
  // ---- end of the web-form requests ----
  // ---- Database synchronisation and the mobile-device settings ----
  // Opens a database that the main tree does not show (a copy elsewhere) and logs its user on:
  // `password` is tried first without a dialog (empty: the password dialog asks), `prompt` is a
  // second line of the dialog's message, and `need_write` offers the logon again when the session
  // could change nothing. True when the database is open and logged on afterwards.
  virtual bool OpenDatabase(TPwdBase& database, std::string_view password, bool need_write,
                            std::string_view prompt) {
    (void)database;
    (void)password;
    (void)need_write;
    (void)prompt;
    RaiseServiceMissing("OpenDatabase");
  }
  // The "User logon" dialog of the database; true when a user logged on, false when cancelled.
  virtual bool LoginDialog(TPwdBase& database) {
    (void)database;
    RaiseServiceMissing("LoginDialog");
  }
  // Saves the database, making a backup copy first when asked; errors of the save pass on.
  virtual void SaveDatabase(TPwdBase& database, bool with_backup) {
    (void)database;
    (void)with_backup;
    RaiseServiceMissing("SaveDatabase");
  }
  // Selects the database's node in the main tree and lets the main window show it; false when
  // there is no tree or the database has no node in it.
  virtual bool SelectDatabaseNode(TPwdBase& database) {
    (void)database;
    return false;
  }
  // (RefreshTreeSelection, which shows the tree's selection anew: the web-form requests' block.)
  // The program's start-up and shut-down, for a dialog that another program asks this one to
  // show without its main window.
  virtual void AppStartup() { RaiseServiceMissing("AppStartup"); }
  virtual void AppShutdown() { RaiseServiceMissing("AppShutdown"); }
  // ---- end of the synchronisation ----
  // ---- The install to a removable device ----
  // Scans the database folders again and rebuilds the main window's tree and record list;
  // nothing without a main window.
  virtual void RefreshTree(bool keep_list_selection, bool only_if_changed) {
    (void)keep_list_selection;
    (void)only_if_changed;
  }
  // The "Change user password" dialog for a user who has no password yet: `caption`, the user
  // name shown, the current-password box disabled and empty, the focus in the new-password box.
  // The new password on OK, nothing on Cancel.
  virtual std::optional<SecureBuffer> AskNewUserPassword(const std::string& caption,
                                                         const std::string& user_name) {
    (void)caption;
    (void)user_name;
    return std::nullopt;
  }
  // ---- end of the install to a removable device ----
};

}  // namespace pelorin::gui
