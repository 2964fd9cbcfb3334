/*
 * Carries out the main window's commands for refreshing, exporting, importing, toolbar size, the
 * install wizard and opening folders, pages and help, together with the start-up links and the
 * hook timer. The functions keep no state of their own: they take the current database and folder
 * from the main form and reach optional features through registered services. Commands that put up
 * a service's dialog or wizard hold off the automatic refresh by a scoped guard until they return.
 * The busy state covers only the building of a dialog and ends before the dialog runs.
 */
#include "shell/commands/window_commands/window_commands.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "database/file/pwd_base.h"
#include "gui/application/timer.h"
#include "gui/application/wait_cursor.h"
#include "gui/controls/label.h"
#include "gui/desktop/open_document.h"
#include "gui/dialogs/message_box.h"
#include "gui/forms/form.h"
#include "gui/languages/resource_strings.h"
#include "gui/menus_keys/action.h"
#include "gui/services/auto_refresh.h"
#include "gui/services/integration_services.h"
#include "gui/services/report_services.h"
#include "gui/services/service_registry.h"
#include "platform/program/app_paths.h"
#include "platform/program/program_paths.h"
#include "platform/settings/database_locations.h"
#include "platform/settings/settings_store.h"
#include "shell/commands/database_folder/command_support.h"
#include "shell/databases/database_discovery.h"
#include "shell/databases/databases_tree.h"
#include "shell/databases/folder_contents.h"
#include "shell/databases/logon.h"
#include "shell/databases/view_refresh.h"
#include "shell/mainwindow/main_form.h"
#include "shell/mainwindow/main_form_init.h"
#include "shell/program/shell_state.h"

namespace pelorin::shell {

namespace {

constexpr char kHomePage[] = "https://www.pelorin.org/";
constexpr char kServerEditionPage[] = "https://www.pelorin.org/serevo/";

}  // namespace

void RefreshListCommand(TMainForm& mf) {
  // Must come before the refresh, or the search would still find these folders listed as slow.
  ShellRunState().SlowFolders.clear();
  RefreshTree(mf, true, false);
}

void ExportCommand(TMainForm& mf) {
  // The right is checked before anything is held or saved, so a user without it causes no change
  // at all.
  if (!CurrentUserHasRight("P", nullptr)) return;
  // The dialog holds items of the database: no refresh may replace them while it is up.
  AutoRefreshHold hold;
  // The exported columns follow what the user sees in the list.
  if (TPwdFolder* current = mf.Workspace().CurrentFolder;
      current != nullptr && FindTreeNode(*mf.Ui().Tree, current) != nullptr) {
    // Reached only when the remembered folder still has a node in the tree; a folder without one
    // is not written to.
    SaveColumnLayout(mf, current);
  }
  gui::ReportServices& reports = gui::RegisteredReports();
  // Declared outside the block because the dialog has to outlive the busy scope, which ends before
  // the modal loop starts.
  std::unique_ptr<gui::DataExchangeDialog> dialog;
  {
    BusyScope busy;
    dialog = reports.ShowExportDialog(mf.Ui().Form);
  }
  dialog->DialogForm().ShowModal();
}

void ImportCommand(TMainForm& mf) {
  gui::ReportServices& reports = gui::RegisteredReports();
  AutoRefreshHold hold;
  std::unique_ptr<gui::DataExchangeDialog> dialog;
  {
    BusyScope busy;
    dialog = reports.ShowImportDialog(mf.Ui().Form);
  }
  // The file is chosen first. When that returns false, the import dialog is destroyed without ever
  // having been shown.
  if (reports.SelectImportFile(*dialog)) dialog->DialogForm().ShowModal();
}

void SetToolbarSizeCommand(TMainForm& mf, bool large) {
  mf.State().ToolbarImages = large ? 1 : 0;
  // The two actions get opposite states, so exactly one of them is ticked. The form is laid out
  // last, once the toolbar has its new size.
  mf.Ui().actSmallButtons->SetChecked(!large);
  mf.Ui().actLargeButtons->SetChecked(large);
  ApplyToolbarSize(mf);
  mf.Ui().Form->Relayout();
}

void InstallWizardCommand(TMainForm& mf, bool quick) {
  if (quick) {
    bool configured = false;
    {
      SettingsGroup settings(false);
      // The store is read only while the settings group is open; a group that fails to open counts
      // as not configured.
      configured = settings && AppSettings().SectionExists("InstWizard");
    }
    if (!configured) {
      // No return here: after the message the full wizard runs instead of the quick one.
      quick = false;
      MsgBox(LoadResString("To perform quick install you need to run Install to removable device "
                           "Wizard first and configure needed options."),
             MB_ICONINFORMATION);
    }
  }
  // Stands in when no service is registered, so the call below needs no null test.
  gui::IntegrationServices dummy;
  gui::IntegrationServices& integration =
      gui::Services().integration != nullptr ? *gui::Services().integration : dummy;
  AutoRefreshHold hold;
  integration.RunInstallWizard(mf.Ui().Form, quick);
}

void ExploreDatabasesCommand(TMainForm& mf) {
  std::string target;
  if (TPwdBase* db = CurrentDatabase(mf)) {
    // For a database at "/data/work/a.db" the target is "/data/work". With neither a database nor
    // a configured folder the target stays empty and nothing is opened.
    target = std::filesystem::path(db->FileName()).parent_path().string();
  } else if (!DatabaseFolders().empty()) {
    target = ExpandAppPath(DatabaseFolders().front().path);
  }
  if (!target.empty()) (void)OpenOwnPath(target);
}

void HomePageCommand(TMainForm&) { (void)OpenDocument(kHomePage); }

void ServerEditionPageCommand(TMainForm&) {
  BusyScope busy;
  (void)OpenDocument(kServerEditionPage);
}

void HelpTopicsCommand(TMainForm&) {
  std::filesystem::path help = ModuleFileName();
  // The help is looked for beside the program under the same base name: "/opt/app/prog" gives
  // "/opt/app/prog.chm".
  help.replace_extension(".chm");
  std::error_code error;
  // With the error code passed in, a path that cannot be examined gives false instead of an
  // exception.
  if (std::filesystem::is_regular_file(help, error)) (void)OpenOwnPath(help.string());
}

void StartupLinkClick(TMainForm& mf, int link) {
  switch (link) {
    case 0:
      (CurrentDatabase(mf) == nullptr ? mf.Ui().actNewDatabase : mf.Ui().actOpen)->Execute();
      break;
    // The second link serves two commands, so its present caption decides: exactly "Backup
    // database" runs the backup, other text the restore.
    case 1:
      (mf.Ui().StartupLink2->Text() == "Backup database" ? mf.Ui().actBackup : mf.Ui().actRestore)
          ->Execute();
      break;
    case 2:
      mf.Ui().actRestore->Execute();
      break;
    default:
      ServerEditionPageCommand(mf);
      break;
  }
}

void StartupLinkHover(TMainForm& mf, int link, bool inside) {
  gui::Label* links[] = {mf.Ui().StartupLink1, mf.Ui().StartupLink2, mf.Ui().StartupLink3,
                         mf.Ui().AdvertLink};
  // The range test has to stand before the array access; a label may also be absent.
  if (link < 0 || link >= 4 || links[link] == nullptr) return;
  // A copy of the label's own font is changed, so everything but the underline stays as it was.
  gui::FontSpec font = links[link]->Font();
  font.underline = inside;
  links[link]->SetFont(font);
}

void HookWatchdogTick(TMainForm& mf) {
  gui::IntegrationServices* integration = gui::Services().integration;
  if (integration == nullptr || integration->HookState() == 0) return;
  // 0: the hook side tests the browser window it finds itself, not this program's.
  if (integration->TestHookAlive(0)) return;
  // The timer rests while the hook is stopped and started, so that no tick tests a hook that is
  // halfway through.
  mf.Ui().WatchdogTimer->SetEnabled(false);
  integration->StopHook();
  (void)integration->StartHook();
  mf.Ui().WatchdogTimer->SetEnabled(true);
}

}  // namespace pelorin::shell
