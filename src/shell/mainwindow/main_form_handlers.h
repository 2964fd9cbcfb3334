#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>

#include "gui/controls/control.h"
#include "gui/drawing/color.h"

namespace pelorin::gui {
class Canvas;
class TreeNode;
}  // namespace pelorin::gui

namespace pelorin::shell {

class TApplet;
class TMainForm;

// The commands of the main window: one per action and one per menu item with a handler of its
// own (the rows of main_window_actions.def). The menus, the toolbar and the keys reach them only
// through the table below.
enum class Command : uint8_t {
  kNewDatabase,
  kOpen,
  kClose,
  kSave,
  kSaveAll,
  kProperties,
  kBackup,
  kRestore,
  kRefresh,
  kExport,
  kImport,
  kPrint,
  kQuickPrint,
  kPrintPreview,
  kLogon,
  kLogoff,
  kNewFolder,
  kNewRecord,
  kRename,
  kCloneRecord,
  kEditRecord,
  kDelete,
  kClearClipboard,
  kPermissions,
  kUndo,
  kActionLog,
  kFullActionLog,
  kSmallButtons,
  kLargeButtons,
  kDescriptionPreview,
  kSearch,
  kSearchAgain,
  kLocateRecord,
  kOptions,
  kSetupColumns,
  kInstallWizard,
  kQuickInstall,
  kPasswordGenerator,
  kChangePassword,
  kCustomizeFields,
  kCopy,
  kCut,
  kPaste,
  kSynchronize,
  kRepair,
  kExtractAllFiles,
  kReadOnlyReason,
  kDebugCopy,
  // Menu items with handlers of their own.
  kExit,
  kExploreDatabases,
  kHelpTopics,
  kHomePage,
  kAbout,
  kTrayOpen,
  kTrayExit,
  // The toolbar's field-copy button (the first enabled field-copy action) and the closing
  // button of the description panel.
  kCopyButton,
  kDescriptionClose,
  kCount
};
inline constexpr size_t kCommandCount = static_cast<size_t>(Command::kCount);

// Every handler of the main window, in one place: the construction wires each control event to
// one entry here. The commands get their handlers from the window's table of actions, each
// once (AssignCommands); the parts of the shell add their handlers of the events (see
// InstallMainFormHandlers). An empty entry does nothing; an action whose command is empty is
// shown disabled until the action states are computed by code of their own.
struct MainFormHandlers {
  using FormHandler = std::function<void(TMainForm&)>;

  // The commands: Command::kX runs commands[kX] (with the action's index for the numbered
  // field-copy and attachment actions, see below).
  std::array<FormHandler, kCommandCount> commands;
  // The nine field-copy actions and the ten attachment entries (index from 0).
  std::function<void(TMainForm&, int index)> CopyField;
  std::function<void(TMainForm&, int index)> ExtractFile;

  // Construction and life of the window.
  FormHandler InitMainForm;        // the last step of NewMainForm
  FormHandler SaveMainFormLayout;  // the form is being destroyed
  FormHandler UpdateActions;       // after every batch of messages
  FormHandler FormShown;
  // Window messages of the form, of the record list and of the list's panel; true = handled.
  std::function<bool(TMainForm&, gui::Message&)> MainFormMessage;
  std::function<bool(TMainForm&, gui::Message&)> RecordListHeaderMessage;
  std::function<bool(TMainForm&, gui::Message&)> RecordListMessage;

  // The application window and the form: close query (both), end of the desktop session,
  // minimise and restore.
  std::function<void(TMainForm&, bool& allow)> CloseQuery;
  FormHandler SessionEnd;
  FormHandler Minimize;
  FormHandler Restore;

  // The folder tree.
  std::function<void(TMainForm&, const gui::MouseEvent&)> TreeMouseDown;
  std::function<void(TMainForm&, const gui::MouseEvent&)> TreeMouseUp;
  std::function<void(TMainForm&, int& key, gui::ShiftState)> TreeKeyDown;
  FormHandler TreeSelectionChange;
  std::function<void(TMainForm&, gui::TreeNode&, bool& allow)> TreeBeginLabelEdit;
  std::function<void(TMainForm&, gui::TreeNode&, std::string& text, bool& accept)> TreeEndLabelEdit;
  std::function<void(TMainForm&, gui::TreeNode&, bool& allow)> TreeExpanding;

  // The record list.
  FormHandler RecordListClick;
  FormHandler RecordListDoubleClick;
  std::function<void(TMainForm&, const gui::MouseEvent&)> RecordListMouseDown;
  std::function<void(TMainForm&, const gui::MouseEvent&)> RecordListMouseUp;
  std::function<void(TMainForm&, int& key, gui::ShiftState)> RecordListKeyDown;
  std::function<std::string(TMainForm&, int row, int column)> GetListItemText;
  std::function<int(TMainForm&, int row)> GetListItemImage;
  std::function<void(TMainForm&, int column)> SortByColumn;
  FormHandler RecordListSelectionChange;
  std::function<void(TMainForm&, int row, gui::Color& text, gui::Color& background)> RowColors;

  // The start-up panel: links 1 to 3 and the advert link (index 3), their hover, painting.
  std::function<void(TMainForm&, int link)> StartupLinkClick;
  std::function<void(TMainForm&, int link, bool inside)> StartupLinkHover;
  std::function<void(TMainForm&, gui::Canvas&)> PaintLogo;
  std::function<void(TMainForm&, gui::Canvas&)> PaintInfoIcon;
  FormHandler StartupPanelResize;

  // Timers, the tray icon and the toolbar's drop-down.
  FormHandler MainTimerTick;
  FormHandler AutoScrollTick;
  FormHandler HookWatchdogTick;
  std::function<void(TMainForm&, const gui::MouseEvent&, bool double_click)> TrayMouse;
  FormHandler CopyFieldDropDown;
};

// The one table of the process; filled while the program starts and called by the main window
// on the GUI thread, the only one that may touch it.
MainFormHandlers& Handlers();

// Gives an event of the window its first handler, which the parts installed later may wrap. An
// event that has a handler already is a fault of the wiring: the assignment would drop what the
// parts before installed. Throws std::logic_error naming the event then.
template <typename Slot, typename Handler>
void SetFirstHandler(Slot& slot, const char* event, Handler&& handler) {
  if (slot) {
    throw std::logic_error(std::string("the event ") + event + " has a handler already");
  }
  slot = std::forward<Handler>(handler);
}

// Fills the table anew with every handler of the program (shell/wiring). The program's start
// calls it before the main window is built. Throws std::logic_error when a command would get a
// second handler: each command has exactly one, from its row of the table of actions.
void InstallMainFormHandlers();

// Gives every command of the table of actions its handler. Throws std::logic_error, naming the
// command, when one has a handler already (the table is the only place that assigns them).
void AssignCommands(MainFormHandlers& h);

// Runs a command's entry when it has one.
void RunCommand(TMainForm& main_form, Command command);
bool HasCommand(Command command);

}  // namespace pelorin::shell
