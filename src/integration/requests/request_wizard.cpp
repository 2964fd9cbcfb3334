/*
 * Creates the wizard of one browser request and takes it through preparation, confirmation and
 * execution. RunRequestWizard gets it from CreateRequestWizard, which asks a replaceable factory
 * first and otherwise wraps the fill wizard's host. The wrapper keeps no choices of its own: it
 * reads them from the host's wizard when asked, so they are meaningful after Execute.
 */
#include "integration/requests/request_wizard.h"

#include <utility>

#include "gui/application/wait_cursor.h"
#include "gui/forms/form.h"
#include "integration/fill_wizard/fill_wizard.h"
#include "integration/requests/request_shell.h"

namespace pelorin {
namespace {

// The form-filling wizard with its two windows, made for one request.
class FillWizardOfRequest : public RequestWizard {
 public:
  explicit FillWizardOfRequest(gui::Form* parent) : host_(CreateFillWizardHost(parent)) {}
  ~FillWizardOfRequest() override { DestroyFillWizardHost(host_); }
  FillWizardOfRequest(const FillWizardOfRequest&) = delete;
  FillWizardOfRequest& operator=(const FillWizardOfRequest&) = delete;

  void Prepare(TFormData& form, WizardMode mode) override {
    Wizard().FillMode = mode == WizardMode::kFill;
    // Only the address is kept, so the caller's form must stay alive while the wizard uses it.
    Wizard().Form = &form;
    PrepareFillWizard(Wizard());
  }
  bool Confirm() override { return ConfirmFormAction(Wizard()); }
  int Execute() override { return ExecuteFillWizard(Wizard()); }
  void HideWindows() override {
    if (gui::Form* form = Wizard().WizardForm()) form->Hide();
    if (gui::Form* overlay = Wizard().Overlay()) overlay->Hide();
  }
  TPwdFolder* Folder() const override { return host_->Wizard().Folder; }
  TPwdPassword* Record() const override { return host_->Wizard().Record; }
  void SetRecord(TPwdPassword* record) override { Wizard().Record = record; }
  TAutoFillFieldsList* TargetForm() const override { return host_->Wizard().TargetForm; }
  bool AskAnyway() const override { return host_->Wizard().AskAnyway; }
  bool SaveFieldBindingsChecked() const override {
    return host_->Wizard().SaveFieldBindingsChecked();
  }
  std::vector<FieldChoice> FieldChoices() const override {
    std::vector<FieldChoice> choices;
    for (const FillWizardFieldCombo& combo : host_->Wizard().FieldCombos()) {
      // A choice is made only with an input present, so callers may dereference it without a
      // check.
      if (combo.HasField() && combo.Input != nullptr) {
        choices.push_back({combo.SelectedText(), combo.Input});
      }
    }
    return choices;
  }
  void StoreFieldBindings(TAutoFillFieldsList& stored_form) override {
    pelorin::StoreFieldBindings(Wizard(), stored_form);
  }

 private:
  FillWizard& Wizard() { return host_->Wizard(); }
  std::unique_ptr<FillWizardHost> host_;
};

// Empty until a RequestWizardScope fills it; an empty function tests false and selects the real
// wizard.
RequestWizardFactory& Factory() {
  static RequestWizardFactory factory;
  return factory;
}

}  // namespace

std::unique_ptr<RequestWizard> CreateRequestWizard(gui::Form* parent) {
  if (Factory()) return Factory()(parent);
  return std::make_unique<FillWizardOfRequest>(parent);
}

std::unique_ptr<RequestWizard> RunRequestWizard(TFormData& form, WizardMode mode) {
  std::unique_ptr<RequestWizard> wizard = CreateRequestWizard(RequestShell().MainForm());
  wizard->Prepare(form, mode);
  // Not reached when Prepare throws; the catch block of HandleHookRequest resets the wait cursor
  // then.
  EndWait();
  // Execute runs only after Confirm agreed; a result other than 1 also ends the request.
  if (!wizard->Confirm() || wizard->Execute() != 1) return nullptr;
  wizard->HideWindows();
  return wizard;
}

// The earlier factory is kept and put back at the end, so scopes may be nested.
RequestWizardScope::RequestWizardScope(RequestWizardFactory factory)
    : previous_(std::exchange(Factory(), std::move(factory))) {}

RequestWizardScope::~RequestWizardScope() { Factory() = std::move(previous_); }

}  // namespace pelorin
