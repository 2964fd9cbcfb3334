// The last page of the install wizard: the install itself, its outcome, and the whole modal run
// as the main window's command starts it.
#include <exception>

#include "gui/application/application.h"
#include "gui/application/wait_cursor.h"
#include "gui/controls/button.h"
#include "gui/controls/combo_box.h"
#include "gui/controls/label.h"
#include "gui/controls/list_view.h"
#include "gui/dialogs/message_box.h"
#include "gui/forms/form.h"
#include "gui/languages/resource_strings.h"
#include "gui/services/service_registry.h"
#include "gui/services/shell_services.h"
#include "integration/portable_install/install_run.h"
#include "integration/portable_install/install_wizard.h"
#include "platform/settings/settings_store.h"

namespace pelorin {

namespace {

// The drive's name as the drop-down shows it, else as the drive list gives it (a quick install
// never fills the drop-down).
std::string DriveName(TInstallWizard& w) {
  if (const int index = w.DriveCombo->CurrentIndex(); index >= 0) {
    return w.DriveCombo->ItemText(index);
  }
  for (const DriveEntry& drive : w.Source->Drives()) {
    if (drive.mount_point == w.ChosenDrive) return drive.display_name;
  }
  return w.ChosenDrive;
}

}  // namespace

void TInstallWizard::RunInstallPage() {
  BeginWait();
  CancelButton->SetEnabled(false);
  if (gui::Application* app = gui::Application::Current()) app->ProcessMessages();
  InstallRequest request;
  request.options = CurrentOptions();
  request.program = Program;
  for (int row = 0; row < static_cast<int>(Databases.size()); ++row) {
    if (DatabaseList->Checked(row))
      request.databases.push_back(Databases[static_cast<size_t>(row)]);
  }
  request.offline_box_visible = OfflineBoxShown;
  request.quick = Quick;
  try {
    request.options.databases = RunInstall(request);
  } catch (const std::exception&) {
    ResetWait();
    ShowError("");
    Form->SetModalResult(gui::kModalCancel);
    return;
  }
  Quick = request.quick;
  TitleLabel->SetText(LoadResString("Install complete."));
  std::string summary = FormatText(LoadResString("%s was successfully installed to %s device."),
                                   {"Pelorin", DriveName(*this)});
  // Each note a paragraph of its own (the label breaks lines at line feeds).
  for (const std::string& note : request.notes) summary += "\n\n" + note;
  ProgressText->SetText(summary);
  CancelButton->SetEnabled(true);
  CancelButton->SetText(LoadResString("Done"));
  Form->SetDefaultButton(CancelButton);
  Form->SetActiveControl(CancelButton);
  {
    SettingsGroup settings(true);
    if (settings) WriteInstallOptions(AppSettings(), request.options);
  }
  Completed = true;
  EndWait();
}

void RunInstallWizardForm(gui::Form* parent, bool quick, std::unique_ptr<DriveSource> source) {
  std::unique_ptr<TInstallWizard> wizard;
  {
    BusyScope busy;
    InstallWizard(wizard, parent, std::move(source));
  }
  wizard->Quick = quick;
  if (quick) wizard->ShowPage(InstallPage::kProgress);
  (void)wizard->Form->ShowModal();
  wizard.reset();
  if (gui::Services().shell != nullptr) gui::Services().shell->RefreshTree(true, false);
}

}  // namespace pelorin
