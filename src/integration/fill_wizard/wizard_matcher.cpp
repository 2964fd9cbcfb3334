#include "integration/fill_wizard/wizard_matcher.h"

namespace pelorin {

// Until the form matcher is part of the library no stored form matches.
TPwdPassword* SearchCandidates(const TFormData& /*form*/, TPwdFolder& /*folder*/,
                               int32_t /*minimum_level*/, uint8_t /*flags*/,
                               std::vector<WizardCandidate>& candidates) {
  candidates.clear();
  return nullptr;
}

bool SearchBestStoredForm(const TFormData& /*form*/, int32_t /*minimum_level*/,
                          WizardCandidate& /*candidate*/) {
  return false;
}

}  // namespace pelorin
