/*
 * Runs one fill or store request from building the windows to freeing them. CreateFillWizardHost
 * makes the FillWizard state with its window and publishes it as CurrentFillWizard.
 * PrepareFillWizard must come next, because ConfirmFormAction reads the SkipRequest it sets and
 * the pages need the drop-down lists it builds. ExecuteFillWizard then handles messages until the
 * pages or buttons set Result. The lists belong to the window, so the caller has to read them and
 * call StoreFieldBindings before DestroyFillWizardHost.
 */
#include "integration/fill_wizard/fill_wizard.h"

#include "database/file/pwd_base.h"
#include "database/items/auto_fill_data.h"
#include "gui/application/application.h"
#include "gui/application/message_wait.h"
#include "gui/columns/column_model.h"
#include "gui/controls/button.h"
#include "gui/controls/combo_box.h"
#include "gui/desktop/screen_grab.h"
#include "gui/dialogs/message_box.h"
#include "gui/drawing/color.h"
#include "gui/forms/form.h"
#include "gui/services/service_registry.h"
#include "gui/services/shell_services.h"
#include "integration/fill_wizard/database_preselection.h"
#include "integration/fill_wizard/field_choices.h"
#include "integration/fill_wizard/fill_wizard_texts.h"
#include "integration/fill_wizard/fill_wizard_window.h"
#include "integration/fill_wizard/page_picture_tint.h"
#include "integration/forms/form_data.h"
#include "integration/integration_state.h"
#include "platform/settings/settings_store.h"

namespace pelorin {

int FillWizardFieldCombo::SelectedIndex() const { return Combo ? Combo->CurrentIndex() : -1; }

// Gives 0 both for no selection and for the first item; HasField tells whether a field was chosen.
int32_t FillWizardFieldCombo::SelectedFieldId() const {
  const int index = SelectedIndex();
  return index > 0 ? static_cast<int32_t>(Combo->ItemData(index)) : 0;
}

std::string FillWizardFieldCombo::SelectedText() const {
  const int index = SelectedIndex();
  return index >= 0 ? Combo->ItemText(index) : std::string();
}

FillWizard::FillWizard() = default;
// Defined here, where column_model.h is included, because the unique_ptr member Columns needs the
// complete TzqColumnsList to delete it.
FillWizard::~FillWizard() = default;

bool FillWizard::SaveFieldBindingsChecked() const {
  return window_ != nullptr && window_->SaveFieldBindingsChecked();
}

const std::vector<FillWizardFieldCombo>& FillWizard::FieldCombos() const {
  // Static, so that the returned reference stays valid when there is no window.
  static const std::vector<FillWizardFieldCombo> kNone;
  return window_ ? window_->Combos() : kNone;
}

gui::Form* FillWizard::Overlay() const { return window_ ? &window_->Overlay() : nullptr; }
gui::Form* FillWizard::WizardForm() const { return window_ ? &window_->WizardForm() : nullptr; }

// The window takes a reference to the wizard, so wizard_ has to be declared before window_ in the
// class. The pointer back is set once both exist.
FillWizardHost::FillWizardHost(gui::Form* parent)
    : wizard_(std::make_unique<FillWizard>()),
      window_(std::make_unique<FillWizardWindow>(*wizard_, parent)) {
  wizard_->window_ = window_.get();
}

FillWizardHost::~FillWizardHost() {
  FillWizard*& current = IntegrationRunState().CurrentFillWizard;
  // Cleared only if it still points to this wizard, so a host that dies late does not unregister a
  // newer one.
  if (current == wizard_.get()) current = nullptr;
  window_->Closing(wizard_->Result);
  // The pointer back is cleared before the window is freed, so from here on the wizard's accessors
  // answer nullptr or an empty list.
  wizard_->window_ = nullptr;
  window_.reset();
}

gui::Form& FillWizardHost::Overlay() const { return window_->Overlay(); }
gui::Form& FillWizardHost::WizardForm() const { return window_->WizardForm(); }

std::unique_ptr<FillWizardHost> CreateFillWizardHost(gui::Form* parent) {
  auto host = std::make_unique<FillWizardHost>(parent);
  IntegrationRunState().CurrentFillWizard = &host->Wizard();
  return host;
}

void PrepareFillWizard(FillWizard& wizard) {
  int inputs = 0;
  for (int32_t i = 0; wizard.Form != nullptr && i < wizard.Form->Count(); ++i) {
    if (!wizard.Form->GetItem(i).Skip) ++inputs;
  }
  // A null Form counts as having no inputs and also ends in SkipRequest.
  wizard.SkipRequest = inputs == 0;
  if (!wizard.SkipRequest) PreselectDatabase(wizard);
  FillWizardWindow* window = wizard.Window();
  if (window == nullptr) return;
  if (!wizard.SkipRequest) window->SetModeTexts();
  window->PlaceWindows();
  // The picture of the page area, washed out, as the overlay's background.
  wizard.Snapshot = gui::GrabScreenRect(window->Overlay().Bounds());
  TintPagePicture(wizard.Snapshot, gui::ResolveColor(gui::kColorBtnFace));
  if (wizard.SkipRequest) return;
  for (int page = 0; page < 4; ++page) window->Page(page).Hide();
  window->BuildCombos();
  window->RefillCombos();
}

bool ConfirmFormAction(FillWizard& wizard) {
  const bool quiet = wizard.Form != nullptr && wizard.Form->Quiet;
  if (wizard.SkipRequest) {
    if (!quiet) {
      if (gui::ShellServices* shell = gui::Services().shell) {
        shell->HideAllForms();
        shell->ActivateAppHandshake(true);
      }
      MsgBox(LoadResString(kNoInputFields), MB_ICONERROR);
    }
    return false;
  }
  // A quiet request is asked about unless AutoMode is on; AskAnyway forces the question in both
  // cases. Quiet with AutoMode and without AskAnyway returns true unasked.
  if (wizard.AskAnyway || (quiet && !wizard.AutoMode)) {
    if (wizard.FillMode) return AskOnce(AskOnceKind::kFill, kAskFill);
    return wizard.ValuesChanged ? AskOnce(AskOnceKind::kUpdate, kAskUpdate)
                                : AskOnce(AskOnceKind::kSave, kAskSave);
  }
  return true;
}

int ExecuteFillWizard(FillWizard& wizard) {
  FillWizardWindow* window = wizard.Window();
  if (window == nullptr) return gui::kModalCancel;
  if (gui::Application* app = gui::Application::Current()) app->ProcessMessages();
  if (gui::ShellServices* shell = gui::Services().shell) {
    const std::vector<TPwdBase*> databases = shell->DatabaseList();
    // With a single database there is nothing to choose, so page 0 is passed by the ClickNext
    // below.
    if (databases.size() == 1) {
      wizard.Database = databases.front();
      wizard.DatabasePreselected = true;
    }
  }
  const bool quiet = wizard.Form != nullptr && wizard.Form->Quiet;
  window->ShowPage(0);
  if (!(quiet && wizard.DatabasePreselected)) window->ShowScene(false);
  if (wizard.DatabasePreselected) window->ClickNext();
  // Evaluated after ClickNext, which may have opened the database. If opening failed, IsOpen() is
  // false and the window appears even for a quiet request.
  const bool stays_hidden = quiet && wizard.DatabasePreselected && wizard.Database != nullptr &&
                            wizard.Database->IsOpen();
  if (wizard.Result == 0 && !stays_hidden) window->ShowWizardWindow();
  if (gui::ShellServices* shell = gui::Services().shell) {
    shell->ActivateAppHandshake(window->WizardForm().Visible());
  }
  gui::HandleMessagesUntil([&wizard] { return wizard.Result != 0; });
  // The message loop can end without a result; that counts as a cancel.
  if (wizard.Result == 0) wizard.Result = gui::kModalCancel;
  return wizard.Result;
}

void StoreFieldBindings(FillWizard& wizard, TAutoFillFieldsList& stored_form) {
  std::vector<ChosenBinding> chosen;
  for (const FillWizardFieldCombo& combo : wizard.FieldCombos()) {
    // Lists without a chosen field are passed on too; WriteBindings leaves them out.
    chosen.push_back({combo.Input, combo.HasField(), combo.SelectedFieldId()});
  }
  WriteBindings(chosen, wizard.Form != nullptr ? wizard.Form->Url : std::string(), stored_form);
}

void DestroyFillWizardHost(std::unique_ptr<FillWizardHost>& host) {
  host.reset();
  if (gui::Application* app = gui::Application::Current()) app->ProcessMessages();
}

bool AskOnce(AskOnceKind kind, const std::string& question) {
  // In the order of AskOnceKind, whose value is the index.
  static constexpr const char* kKinds[] = {"Fill", "Update", "Save"};
  const std::string key = std::string(kAskOnceSettingPrefix) + kKinds[static_cast<int>(kind)];
  int32_t stored = 2;
  {
    // This group ends with the block, before the question appears and before the second group is
    // made for writing. If it cannot be opened, stored stays 2 and the question is asked.
    SettingsGroup group(false);
    if (group) stored = AppSettings().ReadInteger("", key, 2);
  }
  if (stored == 1) return true;
  if (stored == 0) return false;
  if (FillWizard* current = IntegrationRunState().CurrentFillWizard;
      current != nullptr && current->Window() != nullptr) {
    current->Window()->ShowScene(false);
  }
  const int answer =
      CustomMessageBoxEx(FormatText(LoadResString(question), {kProductName}), kProductName, "",
                         MB_YESNO | MB_ICONQUESTION, 0, LoadResString(kNeverAskAgain));
  // The check box state comes as an extra bit in the answer, which must be masked out before
  // comparing with IDYES.
  const bool yes = (answer & ~kMsgBoxCheckedResult) == IDYES;
  const bool never_again = (answer & kMsgBoxCheckedResult) != 0;
  SettingsGroup group(true);
  // "Yes" with the box ticked stores 1, "No" with it ticked stores 0; without the tick 2 is
  // written and the next call asks again.
  if (group) AppSettings().WriteInteger("", key, never_again ? (yes ? 1 : 0) : 2);
  return yes;
}

}  // namespace pelorin
