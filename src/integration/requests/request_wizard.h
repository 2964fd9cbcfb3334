#pragma once

// What the browser requests use of the form-filling wizard for one request. The program's
// requests run the real wizard (request_wizard.cpp); tests put a scripted one in its place.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pelorin {

class TEditFieldInfo;
class TFormData;
class TPwdFolder;
class TPwdPassword;
struct TAutoFillFieldsList;

namespace gui {
class Form;
}

enum class WizardMode : bool { kSave = false, kFill = true };

// The wizard of one request; destroying it destroys the wizard's windows.
class RequestWizard {
 public:
  virtual ~RequestWizard() = default;

  // Gives the wizard the form and prepares it (database, picture of the page, the drop-down
  // lists of the inputs).
  virtual void Prepare(TFormData& form, WizardMode mode) = 0;
  // False ends the request (nothing to do, or the user said no).
  [[nodiscard]] virtual bool Confirm() = 0;
  // 1 finished, 2 cancelled.
  [[nodiscard]] virtual int Execute() = 0;
  // Hides the wizard window and its overlay.
  virtual void HideWindows() = 0;

  // The choices after Execute.
  virtual TPwdFolder* Folder() const = 0;
  // nullptr: a new record (storing).
  virtual TPwdPassword* Record() const = 0;
  virtual void SetRecord(TPwdPassword* record) = 0;
  // The stored form to write the bindings into; nullptr when none.
  virtual TAutoFillFieldsList* TargetForm() const = 0;
  virtual bool AskAnyway() const = 0;
  virtual bool SaveFieldBindingsChecked() const = 0;

  // An input whose drop-down list names a record field (past the list's first item).
  struct FieldChoice {
    std::string field_name;
    const TEditFieldInfo* input = nullptr;
  };
  // In input order.
  virtual std::vector<FieldChoice> FieldChoices() const = 0;

  // Writes the page address and the chosen bindings into `stored_form`.
  virtual void StoreFieldBindings(TAutoFillFieldsList& stored_form) = 0;
};

using RequestWizardFactory = std::function<std::unique_ptr<RequestWizard>(gui::Form* parent)>;

// The form-filling wizard over `parent`.
std::unique_ptr<RequestWizard> CreateRequestWizard(gui::Form* parent);

// The wizard of a request over the main window, given the form and prepared (which ends the
// wait cursor the caller began), confirmed and run; with its windows hidden when it finished,
// nullptr (and destroyed) when the request ends here.
std::unique_ptr<RequestWizard> RunRequestWizard(TFormData& form, WizardMode mode);

// Puts another wizard in place of the form-filling wizard for the life of the scope (tests).
class RequestWizardScope {
 public:
  explicit RequestWizardScope(RequestWizardFactory factory);
  ~RequestWizardScope();
  RequestWizardScope(const RequestWizardScope&) = delete;
  RequestWizardScope& operator=(const RequestWizardScope&) = delete;

 private:
  RequestWizardFactory previous_;
};

}  // namespace pelorin
