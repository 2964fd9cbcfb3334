#pragma once

// The wizard's two windows: the overlay over the browser's page area (its background the tinted
// picture, one drop-down list per input) and the wizard window with its four pages.

#include <memory>
#include <vector>

#include "integration/fill_wizard/fill_wizard.h"

namespace pelorin::gui {
class Form;
}

namespace pelorin {

class FillWizardWindow {
 public:
  FillWizardWindow(FillWizard& wizard, gui::Form* parent);
  FillWizardWindow(const FillWizardWindow&) = delete;
  FillWizardWindow& operator=(const FillWizardWindow&) = delete;
  ~FillWizardWindow();

  gui::Form& Overlay() const { return *overlay_; }
  gui::Form& WizardForm() const { return *wizard_form_; }
  std::vector<FillWizardFieldCombo>& Combos() { return combos_; }
  bool SaveFieldBindingsChecked() const;

 private:
  FillWizard& wizard_;
  std::unique_ptr<gui::Form> overlay_;
  std::unique_ptr<gui::Form> wizard_form_;
  std::vector<FillWizardFieldCombo> combos_;
};

}  // namespace pelorin
