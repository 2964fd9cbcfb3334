/*
 * Runs the print command of the main window in its three forms: with the dialog, straight to print
 * and as a preview. All three go through PrintCommand, which checks the user's right, sets up one
 * print dialog and either shows it or uses it unseen as the holder of the settings. The dialog
 * calls back for the records and, before printing, for the log entry that decides whether to go
 * on.
 */
#include "shell/printing/print_command.h"

#include <memory>

#include "database/file/log_client_link.h"
#include "database/file/pwd_base.h"
#include "gui/controls/button.h"
#include "gui/controls/list_view.h"
#include "gui/controls/tree_view.h"
#include "gui/forms/form.h"
#include "gui/services/auto_refresh.h"
#include "gui/services/report_services.h"
#include "shell/databases/databases_tree.h"
#include "shell/databases/folder_contents.h"
#include "shell/databases/logon.h"
#include "shell/mainwindow/applet.h"
#include "shell/mainwindow/main_form.h"
#include "shell/mainwindow/main_form_handlers.h"
#include "shell/printing/record_print_walker.h"
#include "shell/program/app_globals.h"

namespace pelorin::shell {

namespace {

// The templates of record reports lie in this folder below the reports folder.
constexpr const char* kRecordTemplatesFolder = "Passwords";

}  // namespace

void LogPrinting(TPwdBase& database, bool& go_on) {
  go_on = LogUserAction(database, kLogActionPrinting);
}

void PrintCommand(TMainForm& mf, PrintStart start) {
  if (!CurrentUserHasRight("P", nullptr)) return;
  // Lives until the command returns, so it covers the modal run too; declared before the dialog,
  // it is released after the dialog is destroyed.
  AutoRefreshHold hold;
  gui::ReportServices& reports = gui::RegisteredReports();
  gui::Form* parent = Applet() != nullptr ? Applet()->AppWindow() : mf.Ui().Form;
  std::unique_ptr<gui::PrintDialog> dialog = reports.ShowPrintDialog(parent);
  // The printed columns follow what the user sees in the list.
  const TMainFormWorkspace& workspace = mf.Workspace();
  // A current folder that has no node in the tree is passed over, and no layout is saved for it.
  if (workspace.CurrentFolder != nullptr &&
      FindTreeNode(*mf.Ui().Tree, workspace.CurrentFolder) != nullptr) {
    SaveColumnLayout(mf, workspace.CurrentFolder);
  }
  const size_t selected = mf.Ui().RecordList->SelectedRows().size();
  // No selected row disables the choice, one row offers it unticked, and two or more tick it.
  dialog->SelectedOnlyCheck().SetEnabled(selected >= 1);
  dialog->SelectedOnlyCheck().SetChecked(selected > 1);
  dialog->OnPrintRecords = RecordPrintWalker(mf, reports);
  TPwdBase* database = workspace.CurrentDatabase;
  // The database is the one current when the command started. Without one, printing is stopped
  // here, before the pointer is dereferenced.
  dialog->OnBeforePrint = [database](bool& go_on) {
    if (database == nullptr) {
      go_on = false;
      return;
    }
    LogPrinting(*database, go_on);
  };
  // The names are joined as they are, so ReportsFolder() has to end with a path separator. The
  // quick forms need the templates too, hence the loading before the branch.
  reports.LoadPrintTemplates(*dialog, ReportsFolder() + kRecordTemplatesFolder);
  if (start == PrintStart::kDialog) {
    dialog->DialogForm().ShowModal();
  } else {
    // The selection tick set above still holds here, so with three rows selected both restrictions
    // are ticked.
    dialog->CurrentFolderOnlyCheck().SetChecked(true);
    reports.PrintReport(*dialog, start == PrintStart::kQuickPreview);
  }
}

void PrintDialogCommand(TMainForm& mf) { PrintCommand(mf, PrintStart::kDialog); }
void QuickPrintCommand(TMainForm& mf) { PrintCommand(mf, PrintStart::kQuickPrint); }
void PrintPreviewCommand(TMainForm& mf) { PrintCommand(mf, PrintStart::kQuickPreview); }

}  // namespace pelorin::shell
