/*
 * Connects the editor service interface that the shell calls to the functions doing the work. Most
 * methods pass their arguments on to a free function, while the others wrap a dialog in a handle,
 * fetch the shell service or compare a form with the open editor windows. The objects kept between
 * calls are the dialog inside a handle, which the caller owns, and the editor window state reached
 * through inherited accessors.
 */
#include "editors/editor_services_impl.h"

#include "editors/changes_log/changes_log_window.h"
#include "editors/images/custom_images_dialog.h"
#include "editors/options/hot_key.h"
#include "editors/options/options_dialog.h"
#include "editors/password_generator.h"
#include "editors/password_generator_dialog.h"
#include "editors/permissions/permissions_dialog.h"
#include "gui/controls/button.h"
#include "gui/controls/edit.h"
#include "gui/forms/form.h"
#include "gui/services/service_registry.h"
#include "gui/services/shell_services.h"

namespace pelorin {

namespace {

// Owns the generator dialog and shows callers just its form, buttons and password. The references
// it hands out must not be used once the handle is destroyed, since the dialog goes with it.
class GeneratorDialogHandle : public gui::PasswordGeneratorDialog {
 public:
  explicit GeneratorDialogHandle(std::unique_ptr<TPwdGeneratorDialog> dialog)
      : dialog_(std::move(dialog)) {}
  gui::Form& DialogForm() override { return *dialog_->Form; }
  gui::Button& OkButton() override { return *dialog_->OkButton; }
  gui::Button& CancelButton() override { return *dialog_->CancelButton; }
  // Reads the edit at each call, so the result is what the field holds at that moment, not a value
  // captured on OK.
  SecureBuffer Password() const override {
    const std::string text = dialog_->PasswordEdit->Text();
    return SecureBuffer(text);
  }

 private:
  std::unique_ptr<TPwdGeneratorDialog> dialog_;
};

}  // namespace

std::unique_ptr<gui::PasswordGeneratorDialog> EditorServicesImpl::ShowPasswordGenerator(
    gui::Form* parent) {
  // The namespace qualifier is needed: inside the class the plain name finds this method and hides
  // the free function. The same holds for the other qualified calls below.
  return std::make_unique<GeneratorDialogHandle>(pelorin::ShowPasswordGenerator(parent));
}

SecureBuffer EditorServicesImpl::GeneratePassword(int32_t length, uint8_t classes,
                                                  std::string_view custom,
                                                  std::string_view excluded,
                                                  std::string_view password_template) {
  return pelorin::GeneratePassword(length, classes, custom, excluded, password_template);
}

gui::EditorServices::OptionsOutcome EditorServicesImpl::ShowOptionsDialog(gui::Form* parent,
                                                                          int start_page) {
  return RunOptionsDialog(parent, start_page);
}

std::vector<gui::EditorServices::FormHotKey> EditorServicesImpl::StoredFormHotKeys() {
  return pelorin::StoredFormHotKeys();
}

std::string EditorServicesImpl::HotKeyToText(uint32_t hot_key) {
  return pelorin::HotKeyToText(hot_key);
}

// True for the current record window while its OK button is enabled, and for the description
// editor window without such a test. Forms are compared by address, so another window of the same
// kind does not match.
bool EditorServicesImpl::KeepsEditsWhenEndedByProgram(const gui::Form& form) const {
  // CurrentRecordWindow and DescriptionEditorWindow only read the editors' own state.
  auto& self = const_cast<EditorServicesImpl&>(*this);
  const gui::RecordWindowCommon* window = self.CurrentRecordWindow();
  // A window whose OK is disabled (the record may not be changed) has nothing to keep.
  const bool may_store =
      window != nullptr && window->OkButton != nullptr && window->OkButton->Enabled();
  return (window != nullptr && window->Form.get() == &form && may_store) ||
         self.DescriptionEditorWindow() == &form;
}

bool EditorServicesImpl::EditPermissions(TPwdItem& item, const std::string& title, bool read_only) {
  // The lock and the reload belong to the shell; without it nothing can be applied.
  gui::ShellServices* shell = gui::Services().shell;
  // Missing must not return, because the next line dereferences shell.
  if (shell == nullptr) Missing("EditPermissions");
  return pelorin::EditPermissions(item, title, read_only, *shell, shell->MainForm());
}

// A block that cannot be decoded as an icon gives a null image instead of an exception.
gui::Image EditorServicesImpl::CustomIconImage(const std::string& block) const {
  return StoredIconImage(block);
}

void EditorServicesImpl::ShowChangesLog(gui::Form* parent, TPwdBase& database,
                                        std::optional<TGuid> item) {
  pelorin::ShowChangesLog(parent, database, item);
}

}  // namespace pelorin
