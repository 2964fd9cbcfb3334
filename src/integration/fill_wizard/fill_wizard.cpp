#include "integration/fill_wizard/fill_wizard.h"

#include "database/items/auto_fill_data.h"
#include "editors/column_model.h"
#include "gui/combo_box.h"
#include "gui/form.h"
#include "integration/fill_wizard/fill_wizard_window.h"
#include "integration/forms/form_data.h"

namespace pelorin {

FillWizard* CurrentFillWizard = nullptr;

int FillWizardFieldCombo::SelectedIndex() const { return Combo ? Combo->CurrentIndex() : -1; }

int32_t FillWizardFieldCombo::SelectedFieldId() const {
  const int index = SelectedIndex();
  return index > 0 ? static_cast<int32_t>(Combo->ItemData(index)) : 0;
}

std::string FillWizardFieldCombo::SelectedText() const {
  const int index = SelectedIndex();
  return index >= 0 ? Combo->ItemText(index) : std::string();
}

FillWizard::FillWizard() = default;
FillWizard::~FillWizard() = default;

bool FillWizard::SaveFieldBindingsChecked() const {
  return window_ != nullptr && window_->SaveFieldBindingsChecked();
}

const std::vector<FillWizardFieldCombo>& FillWizard::FieldCombos() const {
  static const std::vector<FillWizardFieldCombo> kNone;
  return window_ ? window_->Combos() : kNone;
}

gui::Form* FillWizard::Overlay() const { return window_ ? &window_->Overlay() : nullptr; }
gui::Form* FillWizard::WizardForm() const { return window_ ? &window_->WizardForm() : nullptr; }

FillWizardHost::FillWizardHost(gui::Form* parent)
    : wizard_(std::make_unique<FillWizard>()),
      window_(std::make_unique<FillWizardWindow>(*wizard_, parent)) {
  wizard_->window_ = window_.get();
}

FillWizardHost::~FillWizardHost() {
  if (CurrentFillWizard == wizard_.get()) CurrentFillWizard = nullptr;
  wizard_->window_ = nullptr;
  window_.reset();
}

gui::Form& FillWizardHost::Overlay() const { return window_->Overlay(); }
gui::Form& FillWizardHost::WizardForm() const { return window_->WizardForm(); }

FillWizardWindow::FillWizardWindow(FillWizard& wizard, gui::Form* parent)
    : wizard_(wizard),
      overlay_(gui::NewForm(parent, " ")),
      wizard_form_(gui::NewForm(overlay_.get(), " ")) {
  overlay_->SetClientSize(380, 254);
}

FillWizardWindow::~FillWizardWindow() = default;

bool FillWizardWindow::SaveFieldBindingsChecked() const { return false; }

std::unique_ptr<FillWizardHost> CreateFillWizardHost(gui::Form* parent) {
  auto host = std::make_unique<FillWizardHost>(parent);
  CurrentFillWizard = &host->Wizard();
  return host;
}

void PrepareFillWizard(FillWizard& wizard) {
  int inputs = 0;
  for (int32_t i = 0; wizard.Form && i < wizard.Form->Count(); ++i) {
    if (!wizard.Form->GetItem(i).Skip) ++inputs;
  }
  wizard.SkipRequest = inputs == 0;
}

bool ConfirmFormAction(FillWizard& wizard) { return !wizard.SkipRequest; }

int ExecuteFillWizard(FillWizard& /*wizard*/) { return gui::kModalCancel; }

void StoreFieldBindings(FillWizard& wizard, TAutoFillFieldsList& stored_form) {
  if (wizard.Form) stored_form.SetUrl(wizard.Form->Url);
  int32_t used = 0;
  for (const FillWizardFieldCombo& combo : wizard.FieldCombos()) {
    if (!combo.HasField() || combo.Input == nullptr) continue;
    if (used == stored_form.Count()) stored_form.Add();
    stored_form.SetFormFieldName(used, combo.Input->Name);
    stored_form.SetFieldId(used, combo.SelectedFieldId());
    ++used;
  }
  while (stored_form.Count() > used) stored_form.Delete(stored_form.Count() - 1);
}

void DestroyFillWizardHost(std::unique_ptr<FillWizardHost>& host) { host.reset(); }

bool AskOnce(AskOnceKind /*kind*/, const std::string& /*question*/) { return false; }

}  // namespace pelorin
