// The wiring of the main window: every command gets its handler here, from the window's table of
// actions (shell/mainwindow/main_window_actions.def, one row per action: caption, shortcut,
// handler, state rule), and every part of the shell adds its handlers of the window's events.
// Nothing includes this file; the program's start calls InstallMainFormHandlers.
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "gui/controls/button.h"
#include "gui/controls/tree_view.h"
#include "gui/forms/form.h"
#include "gui/menus_keys/action.h"
#include "gui/menus_keys/keys.h"
#include "gui/services/editor_services.h"
#include "gui/services/service_registry.h"
#include "shell/about/about_box.h"
#include "shell/actions/action_state_handlers.h"
#include "shell/actions/update_actions.h"
#include "shell/activesync/active_sync_export.h"
#include "shell/backup/backup_restore.h"
#include "shell/backup/repair_command.h"
#include "shell/clipboard/main_form_clipboard.h"
#include "shell/clipboard/one_paste_clipboard.h"
#include "shell/commands/action_log_commands.h"
#include "shell/commands/database_folder/database_commands.h"
#include "shell/commands/database_folder/database_properties_link.h"
#include "shell/commands/database_folder/delete_records.h"
#include "shell/commands/database_folder/rename_folder.h"
#include "shell/commands/install_command_handlers.h"
#include "shell/commands/item_clipboard/item_clipboard.h"
#include "shell/commands/synchronize_command.h"
#include "shell/commands/window_commands/description_preview.h"
#include "shell/commands/window_commands/window_commands.h"
#include "shell/customize/customize_commands.h"
#include "shell/customize/debug_copy.h"
#include "shell/databases/databases_view_start.h"
#include "shell/databases/folder_contents.h"
#include "shell/databases/opening_handlers.h"
#include "shell/databases/tree_workspace.h"
#include "shell/databases/volume_watch.h"
#include "shell/dragdrop/install_drag_drop_handlers.h"
#include "shell/editing/editing_handlers.h"
#include "shell/mainwindow/main_form.h"
#include "shell/mainwindow/main_form_handlers.h"
#include "shell/mainwindow/main_form_init.h"
#include "shell/mainwindow/main_form_seams.h"
#include "shell/messages/main_form_message.h"
#include "shell/printing/print_command.h"
#include "shell/properties/database_properties.h"
#include "shell/saving/saving_handlers.h"
#include "shell/search/search_handlers.h"
#include "shell/tray/tray_handlers.h"

namespace pelorin::shell {

namespace {

// The tree's keys run the commands only as far as these are enabled, like the menus.
void TreeKeyDown(TMainForm& mf, int& key, gui::ShiftState shift) {
  if (key == gui::key::kDelete && !shift.control && !shift.alt) {
    mf.Ui().actDelete->Execute();
    key = 0;
  }
}

// The handlers of the table's rows that run a command with arguments of its own.

// "Create new...".
void NewDatabaseCommand(TMainForm& mf) { (void)CreateNewDatabase(mf); }
// "Options...": the dialog on its first page.
void OptionsDialogCommand(TMainForm& mf) { (void)OptionsCommand(mf, 0); }
// "Small buttons" and "Large buttons".
void SmallButtonsCommand(TMainForm& mf) { SetToolbarSizeCommand(mf, false); }
void LargeButtonsCommand(TMainForm& mf) { SetToolbarSizeCommand(mf, true); }
// "Install to removable device Wizard..." and "Quick install to removable device...".
void InstallWizardDialogCommand(TMainForm& mf) { InstallWizardCommand(mf, false); }
void QuickInstallCommand(TMainForm& mf) { InstallWizardCommand(mf, true); }
// "Copy" and "Cut": the selected items to the item clipboard.
void CopyItemsCommand(TMainForm& mf) { CollectItemClipboard(mf, ClipboardMode::kCopy); }
void CutItemsCommand(TMainForm& mf) { CollectItemClipboard(mf, ClipboardMode::kCut); }

// "Password generator...": the generator on its own, only to look at and copy passwords; its
// Cancel button closes it under the OK button's caption.
void PasswordGeneratorCommand(TMainForm& mf) {
  gui::EditorServices* editors = gui::Services().editors;
  if (editors == nullptr) {
    return;
  }
  std::unique_ptr<gui::PasswordGeneratorDialog> dialog =
      editors->ShowPasswordGenerator(mf.Ui().Form);
  dialog->CancelButton().SetText(dialog->OkButton().Text());
  dialog->OkButton().Hide();
  dialog->DialogForm().ShowModal();
}

// Gives `command` its handler; a command that has one already is a fault of the wiring.
void AssignCommand(MainFormHandlers& h, Command command, const char* name,
                   MainFormHandlers::FormHandler handler) {
  MainFormHandlers::FormHandler& slot = h.commands[static_cast<size_t>(command)];
  if (slot) {
    throw std::logic_error(std::string("the command ") + name + " has a handler already");
  }
  slot = std::move(handler);
}

// The window's initialisation and command states reach the clipboards, the title and the
// database properties through seams; they get the code that now exists.
void ConnectWindowSeams() {
  MainFormSeams& seams = WindowSeams();
  seams.ItemClipboardFilled = [] { return !ItemClipboard().Guids.empty(); };
  seams.ClearItemClipboard = [] { ItemClipboard().Clear(); };
  seams.CopyFieldIndex = [](TMainForm&, int action) -> int32_t {
    const auto& tags = MainFormClipboard().copy_field_tags;
    return action >= 0 && static_cast<size_t>(action) < tags.size()
               ? tags[static_cast<size_t>(action)]
               : -1;
  };
  seams.ClearClipboardTexts = [](TMainForm&) {
    if (MainFormClipboard().clipboard != nullptr) MainFormClipboard().clipboard->Drop();
  };
  seams.UpdateWindowTitle = UpdateWindowTitle;
  if (!DatabasePropertiesProc()) DatabasePropertiesProc() = DatabaseProperties;
}

}  // namespace

void AssignCommands(MainFormHandlers& h) {
#define PELORIN_ACTION(name, caption, hint, shortcut, handler, state, shown, ...) \
  AssignCommand(h, Command::k##name, #name, handler);
#define PELORIN_MENU_ITEM(name, caption, handler, place) \
  AssignCommand(h, Command::k##name, #name, handler);
#define PELORIN_CONTROL(name, handler) AssignCommand(h, Command::k##name, #name, handler);
#include "shell/mainwindow/main_window_actions.def"
}

void InstallMainFormHandlers() {
  MainFormHandlers& h = Handlers();
  h = MainFormHandlers{};
  SetFirstHandler(h.CloseQuery, "CloseQuery", MainFormCloseQuery);
  SetFirstHandler(h.TreeKeyDown, "TreeKeyDown", TreeKeyDown);
  SetFirstHandler(h.StartupPanelResize, "StartupPanelResize", LayOutStartupPanel);
  SetFirstHandler(h.PaintInfoIcon, "PaintInfoIcon", PaintInfoIcon);
  // The databases in the tree and the selected folder's records in the list.
  SetFirstHandler(h.InitMainForm, "InitMainForm", [](TMainForm& mf) {
    InitMainForm(mf);
    ConnectDatabaseViews(mf);
  });
  SetFirstHandler(h.MainFormMessage, "MainFormMessage", DatabaseViewsMessage);
  SetFirstHandler(h.MainTimerTick, "MainTimerTick", CheckDatabaseFolders);
  // Volumes mounted or unmounted where the database folders lie refresh the databases view.
  InstallVolumeHandlers(h);
  SetFirstHandler(h.TreeSelectionChange, "TreeSelectionChange",
                  [](TMainForm& mf) { ShowFolderContents(mf, mf.Ui().Tree->Tag() == 0); });
  SetFirstHandler(h.GetListItemText, "GetListItemText", GetListItemText);
  SetFirstHandler(h.GetListItemImage, "GetListItemImage", GetListItemImage);
  // The action states after every batch of messages; the clipboard builds its copy actions
  // before them, the record list's header shows its sort arrow after.
  SetFirstHandler(h.UpdateActions, "UpdateActions", UpdateActions);
  // The handlers of the window's events, each part around those before it: the order below is
  // the order in which they run (a part that wraps an event runs its own step before or after
  // the earlier ones, as its installer says).
  InstallWindowCommandHandlers(h);
  InstallClipboardHandlers(h);
  // The clipboard's own messages come through the main window's message handling.
  InstallMainFormMessageHandlers(h);
  InstallOpeningHandlers(h);
  InstallEditingHandlers(h);
  InstallSavingHandlers(h);
  InstallCommandHandlers(h);
  InstallSearchHandlers(h);
  InstallDragDropHandlers(h);
  InstallDebugCopyHandlers(h);
  InstallActiveSyncHandlers(h);
  // The tray wraps the close query that closes the databases for the exit.
  InstallTrayHandlers(h);
  // Last: the action states wrap what the others installed.
  InstallActionStateHandlers(h);
  ConnectWindowSeams();
  // The commands, from the table; none of the parts above gives a command a handler.
  AssignCommands(h);
}

}  // namespace pelorin::shell
