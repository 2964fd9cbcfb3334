#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/languages/language_manager.h"
#include "gui/services/editor_services.h"
#include "gui/services/integration_services.h"

namespace pelorin {

class TUpDown;

namespace gui {
class Button;
class CheckBox;
class ComboBox;
class Edit;
class Form;
class Label;
class ListBox;
class ListView;
class Panel;
class PaintBox;
class TreeNode;
class TreeView;
}  // namespace gui

// The pages of the Options dialog, in container order.
enum class OptionsPage : int {
  kGeneral = 0,
  kAppearance,
  kSecurity,
  kHotKeys,
  kBrowserMenus,
  kFormFilling,
  kLocations,
  kBackup,
};
inline constexpr int kOptionsPageCount = 8;

struct TOptionsPage {
  gui::Panel* Panel = nullptr;
  std::string Title;
  gui::TreeNode* Node = nullptr;  // none: the tree cannot show the page
  int HelpContext = 0;
};

// The Options dialog: the program-wide settings, the database folders, the interface language
// and font, the autorun entry, the hot keys and the form-filling answers. Built hidden by
// ShowOptionsDialog, loaded when first shown (LoadOptions), written by OK (SaveOptions).
struct TOptionsDialog {
  std::unique_ptr<gui::Form> Form;
  gui::TreeView* Tree = nullptr;
  gui::Panel* PageContainer = nullptr;
  gui::PaintBox* TitleBand = nullptr;
  gui::Button* OkButton = nullptr;
  gui::Button* CancelButton = nullptr;

  // General
  gui::CheckBox* NotifyCheck = nullptr;
  gui::CheckBox* StartMinimizedCheck = nullptr;
  gui::CheckBox* ExpandFoldersCheck = nullptr;
  gui::CheckBox* DragDropCheck = nullptr;
  gui::ComboBox* DblClickCombo = nullptr;
  gui::ComboBox* LanguageCombo = nullptr;
  gui::ComboBox* FontCombo = nullptr;
  gui::Edit* ScalingEdit = nullptr;
  TUpDown* ScalingSpin = nullptr;
  // Appearance
  gui::CheckBox* TrayIconCheck = nullptr;
  gui::CheckBox* HideToTrayCheck = nullptr;
  gui::CheckBox* CloseToTrayCheck = nullptr;
  gui::CheckBox* StartupGraphicsCheck = nullptr;
  gui::CheckBox* AlternateColorsCheck = nullptr;
  gui::CheckBox* RememberUserCheck = nullptr;
  // Security
  gui::CheckBox* ClipboardWarningCheck = nullptr;
  gui::CheckBox* DefShowPasswordCheck = nullptr;
  gui::CheckBox* CloseOnMinimizeCheck = nullptr;
  gui::CheckBox* AutoCloseCheck = nullptr;
  gui::Edit* AutoCloseEdit = nullptr;
  TUpDown* AutoCloseSpin = nullptr;
  gui::Label* SecondsLabel = nullptr;
  gui::CheckBox* DefExpCheck = nullptr;
  gui::Edit* DefExpEdit = nullptr;
  TUpDown* DefExpSpin = nullptr;
  gui::Label* DaysLabel = nullptr;
  gui::Edit* MinPasswordEdit = nullptr;
  TUpDown* MinPasswordSpin = nullptr;
  gui::Label* PasswordAdviceLabel = nullptr;
  // Hot keys
  gui::ListView* HotKeyList = nullptr;
  gui::CheckBox* HookAutorunCheck = nullptr;
  // Browser menus
  gui::Label* BrowsersLabel = nullptr;
  std::vector<gui::CheckBox*> BrowserChecks;
  gui::Label* AdminNoteLabel = nullptr;
  // Form filling
  gui::ComboBox* AutoFillCombo = nullptr;
  gui::ComboBox* AutoSaveCombo = nullptr;
  gui::ComboBox* AutoUpdateCombo = nullptr;
  gui::CheckBox* AutofillNotRunningCheck = nullptr;
  gui::CheckBox* KeepRunningCheck = nullptr;
  // Locations
  gui::ListBox* FolderList = nullptr;
  gui::Button* AddFolderButton = nullptr;
  gui::Button* EditFolderButton = nullptr;
  gui::Button* RemoveFolderButton = nullptr;
  gui::Button* RestoreDefaultsButton = nullptr;
  gui::Label* TemplateLabel = nullptr;
  gui::Edit* TemplateEdit = nullptr;
  // Backup
  gui::CheckBox* BackupCheck = nullptr;
  gui::Label* BackupCountLabel = nullptr;
  gui::Edit* BackupCountEdit = nullptr;
  TUpDown* BackupCountSpin = nullptr;
  gui::Edit* BackupFolderEdit = nullptr;
  gui::Button* BrowseBackupButton = nullptr;

  bool LoadedOnce = false;
  // "RaDude.dll" lies beside the program (tested at the first show).
  bool HookLibraryPresent = false;
  // Set by the caller before the dialog is shown: 1 the Locations page, else General.
  uint8_t StartPage = 0;
  // The folder list was changed; stays set after Cancel, so read it only after OK.
  bool DatabasesChanged = false;
  TOptionsPage Pages[kOptionsPageCount];
  int CurrentPage = -1;
  std::string TitleText;
  std::string LoadedFontName;
  std::string LoadedTemplate;
  int32_t LoadedScaling = 100;
  int32_t LanguageIndexAtLoad = -1;
  TDLLInfoList LanguageModules;
  bool LanguagesLoaded = false;
  bool FontsLoaded = false;
  std::vector<gui::IntegrationServices::Browser> Browsers;
  int NotifyStateAtLoad = 0;
  int HookStateAtLoad = 0;
  // The policies that decide what OK writes, as they were at load.
  bool TemplateFixedByPolicy = false;
  bool UserLocationsDisabled = false;

  TOptionsPage& Page(OptionsPage page) { return Pages[static_cast<int>(page)]; }
  // The language selection differs from the one at load (only once the list was filled).
  bool LanguageChanged() const;
};

// Builds the dialog over `parent` without showing it.
std::unique_ptr<TOptionsDialog> ShowOptionsDialog(gui::Form* parent);
// The on-show handler: loads everything at the first show only.
void LoadOptions(TOptionsDialog& d);
// OK: checks, asks, writes and applies; the dialog ends with 1 only when everything was done.
void SaveOptions(TOptionsDialog& d);
// Shows a page (also one without a tree node) with its title and help context.
void SelectOptionsPage(TOptionsDialog& d, OptionsPage page);

// The enabling rules between the controls; each also runs once at load.
void UpdateDefaultExpiration(TOptionsDialog& d);
void UpdateInactivityClose(TOptionsDialog& d);
void UpdateBackupCount(TOptionsDialog& d);
void UpdateKeepRunning(TOptionsDialog& d);
void UpdateFolderButtons(TOptionsDialog& d);
void UpdatePasswordAdvice(TOptionsDialog& d);

// The folder list: add (editing false) or edit the selected folder through the folder dialog;
// remove the selected one; restore the default folder. Each asks as a user expects.
void EditDatabaseFolder(TOptionsDialog& d, bool editing);
void RemoveDatabaseFolder(TOptionsDialog& d);
void RestoreDefaultDatabaseFolder(TOptionsDialog& d);
// The backup folder through the folder chooser (the folder is created first).
void BrowseBackupFolder(TOptionsDialog& d);

// The lazily filled lists, filled the first time they get the focus.
void FillLanguageList(TOptionsDialog& d);
void FillFontList(TOptionsDialog& d);
// The browser check boxes, while the dialog is built.
void FillBrowserList(TOptionsDialog& d);
// Edits the selected hot-key row with the "Set a hot key" dialog.
void EditHotKeyRow(TOptionsDialog& d);

// The options command of the main window: builds, opens at `start_page`, runs and frees the
// dialog.
gui::EditorServices::OptionsOutcome RunOptionsDialog(gui::Form* parent, int start_page);
// The stored hot keys of the browser-side commands.
std::vector<gui::EditorServices::FormHotKey> StoredFormHotKeys();

}  // namespace pelorin
