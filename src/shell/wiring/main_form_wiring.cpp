#include "gui/action.h"
#include "gui/button.h"
#include "gui/form.h"
#include "gui/keys.h"
#include "gui/services/editor_services.h"
#include "gui/services/service_registry.h"
#include "gui/tree_view.h"
#include "shell/about/about_box.h"
#include "shell/actions/action_state_handlers.h"
#include "shell/activesync/active_sync_export.h"
#include "shell/backup/backup_handlers.h"
#include "shell/clipboard/main_form_clipboard.h"
#include "shell/clipboard/one_paste_clipboard.h"
#include "shell/commands/action_log_commands.h"
#include "shell/commands/database_folder/database_commands.h"
#include "shell/commands/database_folder/database_properties_link.h"
#include "shell/commands/item_clipboard/item_clipboard.h"
#include "shell/commands/synchronize_command.h"
#include "shell/commands/window_commands/window_commands.h"
#include "shell/customize/customize_commands.h"
#include "shell/customize/debug_copy.h"
#include "shell/databases/databases_view_start.h"
#include "shell/databases/folder_contents.h"
#include "shell/databases/opening_handlers.h"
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
#include "shell/wiring/install_command_handlers.h"

namespace pelorin::shell {

namespace {

// The tree's keys run the commands only as far as these are enabled, like the menus.
void TreeKeyDown(TMainForm& mf, int& key, gui::ShiftState shift) {
  if (key == gui::key::kDelete && !shift.control && !shift.alt) {
    mf.actDelete->Execute();
    key = 0;
  }
}

// "Password generator...": the generator on its own, only to look at and copy passwords; its
// Cancel button closes it under the OK button's caption.
void PasswordGeneratorCommand(TMainForm& mf) {
  gui::EditorServices* editors = gui::Services().editors;
  if (editors == nullptr) {
    return;
  }
  std::unique_ptr<gui::PasswordGeneratorDialog> dialog = editors->ShowPasswordGenerator(mf.Form);
  dialog->CancelButton().SetText(dialog->OkButton().Text());
  dialog->OkButton().Hide();
  dialog->DialogForm().ShowModal();
}

}  // namespace

namespace {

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

void InstallMainFormHandlers() {
  MainFormHandlers& h = Handlers();
  auto command = [&h](Command c) -> MainFormHandlers::FormHandler& {
    return h.commands[static_cast<size_t>(c)];
  };
  h.InitMainForm = InitMainForm;
  h.CloseQuery = MainFormCloseQuery;
  command(Command::kExit) = ExitCommand;
  command(Command::kTrayExit) = ExitCommand;
  command(Command::kTrayOpen) = ShowMainWindow;
  command(Command::kPasswordGenerator) = PasswordGeneratorCommand;
  h.TreeKeyDown = TreeKeyDown;
  h.StartupPanelResize = LayOutStartupPanel;
  h.PaintInfoIcon = PaintInfoIcon;
  // The databases in the tree and the selected folder's records in the list.
  h.InitMainForm = [](TMainForm& mf) {
    InitMainForm(mf);
    ConnectDatabaseViews(mf);
  };
  h.MainFormMessage = DatabaseViewsMessage;
  h.MainTimerTick = CheckDatabaseFolders;
  // Volumes mounted or unmounted where the database folders lie refresh the databases view.
  InstallVolumeHandlers(h);
  h.TreeSelectionChange = [](TMainForm& mf) { ShowFolderContents(mf, mf.Tree->Tag() == 0); };
  h.GetListItemText = GetListItemText;
  h.GetListItemImage = GetListItemImage;
  // The remaining commands and the record list's events; the others below may wrap them.
  InstallWindowCommandHandlers(h);
  InstallClipboardHandlers(h);
  // The clipboard's own messages come through the main window's message handling.
  InstallMainFormMessageHandlers(h);
  InstallOpeningHandlers(h);
  InstallEditingHandlers(h);
  InstallSavingHandlers(h);
  InstallCommandHandlers(h);
  InstallSearchHandlers(h);
  InstallAboutHandlers(h);
  InstallActionLogHandlers(h);
  InstallDragDropHandlers(h);
  InstallPropertiesHandlers(h);
  // Columns and fields customising; the debug copy.
  InstallCustomizeHandlers(h);
  InstallDebugCopyHandlers(h);
  InstallPrintHandlers(h);
  InstallActiveSyncHandlers(h);
  // The tray wraps the close query that closes the databases for the exit.
  InstallTrayHandlers(h);
  InstallBackupHandlers(h);
  // Database synchronisation.
  InstallSynchronizeHandlers(h);
  // Last: the action states wrap what the others installed.
  InstallActionStateHandlers(h);
  ConnectWindowSeams();
}

}  // namespace pelorin::shell
