#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/system/guid.h"

namespace pelorin {
class TPwdBase;
class TPwdFolder;
}  // namespace pelorin

namespace pelorin::gui {
class Action;
class ActionList;
class Button;
class FileDialog;
class Form;
class GlobalHotKeys;
class GradientPanel;
class ImageList;
class Label;
class ListView;
class Memo;
class Menu;
class PaintBox;
class Panel;
class Splitter;
class StatusBar;
class Timer;
class ToolBar;
class TrayIcon;
class TreeView;
}  // namespace pelorin::gui

namespace pelorin::shell {

class TApplet;
enum class MenuId : uint8_t;

// The start-up panel's frame stands this far below the top of the right side and from its left
// and right edges, unless the side is too low or too narrow for it (narrower than the comfort
// width and its margins).
inline constexpr int kStartupFrameTop = 52;
inline constexpr int kStartupFrameLeft = 14;
inline constexpr int kStartupComfortWidth = 300;

// What the workspace functions keep of the main window beside its controls: the functions bound
// to the window (the window's initialisation and the databases' views set them; each is called
// only when set) and what the record list shows. It lives and dies with the window, and only the
// GUI thread may touch it.
struct TMainFormWorkspace {
  std::function<void(TPwdFolder&)> SaveColumns;
  std::function<void()> CheckChanges;
  std::function<void()> UpdateStatus;
  std::function<void()> UpdateTitle;
  // What the record list shows; both nullptr while the start-up panel is shown. For the
  // expired-records node the current folder is the database itself.
  TPwdBase* CurrentDatabase = nullptr;
  TPwdFolder* CurrentFolder = nullptr;
};

// The main window's controls and actions, made by the window's construction (NewMainForm) on its
// form, which owns them (the tray icon, timers, dialogs, image lists and action lists
// included); the pointers stay valid for as long as the form lives. Only the GUI thread may
// touch them.
struct TMainFormUi {
  gui::Form* Form = nullptr;

  gui::Panel* TreePanel = nullptr;
  gui::Panel* TreeCaption = nullptr;
  gui::TreeView* Tree = nullptr;
  gui::Label* TreeLabel = nullptr;
  gui::Splitter* TreeSplitter = nullptr;
  gui::Menu* MainMenu = nullptr;
  gui::Menu* TreeMenu = nullptr;
  gui::Menu* ListMenu = nullptr;
  gui::TrayIcon* TrayIcon = nullptr;
  gui::Menu* TrayMenu = nullptr;
  gui::ImageList* ToolbarImages32 = nullptr;
  gui::ToolBar* Toolbar = nullptr;
  gui::ImageList* ToolbarImages32Disabled = nullptr;
  gui::Menu* ToolbarMenu = nullptr;
  gui::Panel* ListPanel = nullptr;
  gui::ListView* RecordList = nullptr;
  gui::Panel* StartupFrame = nullptr;
  gui::Splitter* DescriptionSplitter = nullptr;
  gui::Timer* MainTimer = nullptr;
  gui::FileDialog* BackupDialog = nullptr;
  gui::Label* StartupLink1 = nullptr;
  gui::Label* StartupLink2 = nullptr;
  gui::PaintBox* LogoBox = nullptr;
  gui::GradientPanel* StartupPanel = nullptr;
  gui::Label* StartupLink3 = nullptr;
  gui::Label* StartupTitle = nullptr;
  gui::ImageList* ToolbarImages24Disabled = nullptr;
  gui::ImageList* ToolbarImages24 = nullptr;
  gui::ImageList* ToolbarImages16Disabled = nullptr;
  gui::ImageList* ToolbarImages16 = nullptr;
  gui::ActionList* Actions = nullptr;
  gui::Menu* CopyFieldMenu = nullptr;
  gui::Panel* DescriptionPanel = nullptr;
  gui::Memo* DescriptionText = nullptr;
  gui::Panel* DescriptionCaption = nullptr;
  gui::Label* DescriptionLabel = nullptr;
  gui::Label* StartupText = nullptr;
  gui::Button* DescriptionCloseButton = nullptr;
  gui::ActionList* CopyFieldActions = nullptr;
  gui::ActionList* AttachmentActions = nullptr;
  gui::Timer* ScrollTimer = nullptr;
  gui::Timer* WatchdogTimer = nullptr;
  gui::Label* AdvertText = nullptr;
  gui::Label* AdvertLink = nullptr;
  gui::PaintBox* InfoIconBox = nullptr;
  // Set up by the window's initialisation, not by its construction.
  gui::StatusBar* StatusBar = nullptr;

  // The actions, by the names the command code uses.
  gui::Action* actNewDatabase = nullptr;
  gui::Action* actOpen = nullptr;
  gui::Action* actClose = nullptr;
  gui::Action* actSave = nullptr;
  gui::Action* actSaveAll = nullptr;
  gui::Action* actProperties = nullptr;
  gui::Action* actBackup = nullptr;
  gui::Action* actRestore = nullptr;
  gui::Action* actRefresh = nullptr;
  gui::Action* actExport = nullptr;
  gui::Action* actImport = nullptr;
  gui::Action* actPrint = nullptr;
  gui::Action* actPrintPreview = nullptr;
  gui::Action* actLogon = nullptr;
  gui::Action* actLogoff = nullptr;
  gui::Action* actNewFolder = nullptr;
  gui::Action* actNewRecord = nullptr;
  gui::Action* actRename = nullptr;
  gui::Action* actEditRecord = nullptr;
  gui::Action* actDelete = nullptr;
  gui::Action* actClearClipboard = nullptr;
  gui::Action* actActionLog = nullptr;
  gui::Action* actFullActionLog = nullptr;
  gui::Action* actSmallButtons = nullptr;
  gui::Action* actLargeButtons = nullptr;
  gui::Action* actDescriptionPreview = nullptr;
  gui::Action* actSearch = nullptr;
  gui::Action* actSearchAgain = nullptr;
  gui::Action* actLocateRecord = nullptr;
  gui::Action* actOptions = nullptr;
  gui::Action* actSetupColumns = nullptr;
  gui::Action* actInstallWizard = nullptr;
  gui::Action* actPasswordGenerator = nullptr;
  gui::Action* actQuickPrint = nullptr;
  gui::Action* actCloneRecord = nullptr;
  gui::Action* actPermissions = nullptr;
  gui::Action* actUndo = nullptr;
  gui::Action* actChangePassword = nullptr;
  gui::Action* actCustomizeFields = nullptr;
  std::array<gui::Action*, 9> actCopyField{};
  gui::Action* actQuickInstall = nullptr;
  std::array<gui::Action*, 10> actExtractFileN{};
  gui::Action* actExtractFile = nullptr;
  gui::Action* actExtractAllFiles = nullptr;
  gui::Action* actCopy = nullptr;
  gui::Action* actCut = nullptr;
  gui::Action* actPaste = nullptr;
  gui::Action* actSynchronize = nullptr;
  gui::Action* actRepair = nullptr;
  gui::Action* actReadOnlyReason = nullptr;
  gui::Action* actDebugCopy = nullptr;
};

// The main window's own flags and its search, restriction and description-preview state, set and
// read by the window's handlers. Only the GUI thread may touch them.
struct TMainFormState {
  // Toolbar buttons: 0 small (24 pixels), other values large (32 pixels).
  uint8_t ToolbarImages = 0;
  // The window state to restore (0 normal, 1 minimised, 2 maximised).
  uint8_t WindowState = 0;
  // Started minimised: the first restore applies WindowState.
  bool StartedMinimized = false;
  // Started minimised to the task bar with the window hidden: the first restore shows it.
  bool ShowFormOnRestore = false;
  // The user leaves the program (not only closes the window to the tray).
  bool Closing = false;
  // The start-up panel is being laid out (its own resizes come back to the layout).
  bool StartupLayoutRunning = false;
  // The search dialog's last search.
  std::string SearchText;
  bool SearchCaseSensitive = false;
  bool SearchAllBases = false;
  // Administrative restrictions of commands.
  bool DisableRestore = false;
  bool DisableBackup = false;
  bool DisableRemWizard = false;
  bool DisableDBProps = false;
  // The field-copy action that the toolbar's copy button runs, nullptr for none.
  gui::Action* CopyButtonAction = nullptr;
  // The diagnostic hot key while the window lives.
  std::unique_ptr<gui::GlobalHotKeys> DiagnosticHotKey;
  // Tick of the first folder change not yet shown (0: none pending).
  uint32_t FolderChangesSince = 0;

  // The description preview and the attachment entries.
  // The record the preview and the "Extract file" entries were made for (compared by address
  // and GUID, never followed), and the attachment behind each entry.
  const void* DescriptionRecord = nullptr;
  TGuid DescriptionRecordGuid{};
  std::array<TGuid, 10> ExtractFileGuids{};
};

// The program's main window: the form with its menus, actions, toolbar, folder tree, record
// list, description and start-up panels, timers and tray icon (its Ui()), its own state
// (State()) and what the workspace keeps of it (Workspace()). It owns its form; it has no
// public data. Made, used and destroyed on the GUI thread.
class TMainForm {
 public:
  TMainForm();
  ~TMainForm();
  TMainForm(const TMainForm&) = delete;
  TMainForm& operator=(const TMainForm&) = delete;

  // The controls and actions (GUI thread only).
  TMainFormUi& Ui() { return ui_; }
  const TMainFormUi& Ui() const { return ui_; }
  // The window's flags, search, restrictions and description preview (GUI thread only).
  TMainFormState& State() { return state_; }
  const TMainFormState& State() const { return state_; }

  // The menu of the tables' menu id (nullptr for the toolbar).
  gui::Menu* MenuOf(MenuId menu) const;

  // The workspace's functions bound to the window and the record list's database and folder
  // (GUI thread only).
  TMainFormWorkspace& Workspace() { return workspace_; }
  const TMainFormWorkspace& Workspace() const { return workspace_; }

 private:
  friend TMainForm* NewMainForm(TApplet& applet);
  TMainFormUi ui_;
  TMainFormState state_;
  TMainFormWorkspace workspace_;
  std::unique_ptr<gui::Form> form_;
};

// The main window while it exists (set by NewMainForm, cleared when its form is destroyed), else
// nullptr: the one way to reach it, its controls and its workspace state. The application object
// owns it. The window is made, used and destroyed on the GUI thread: no other thread may call
// this.
TMainForm* MainForm();

// Builds the main window on the application object, which owns it from then on, and ends with
// the window's initialisation. The window exists but is not shown yet. Sets what MainForm()
// answers.
TMainForm* NewMainForm(TApplet& applet);

}  // namespace pelorin::shell
