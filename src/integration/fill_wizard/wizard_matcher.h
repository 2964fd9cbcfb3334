#pragma once

// The wizard's view of the form matcher: the candidates of a search and the best stored form of
// one record.

#include <cstdint>
#include <vector>

namespace pelorin {

class TFormData;
class TPwdFolder;
class TPwdPassword;
struct TAutoFillFieldsList;

// One record with its best stored form for the page and the scores of that form.
struct WizardCandidate {
  TPwdPassword* record = nullptr;
  TAutoFillFieldsList* stored_form = nullptr;
  uint16_t url_level = 0;
  uint16_t equal_pct = 0;
  uint16_t found_pct = 0;
  uint16_t cover_pct = 0;
};

// Search flags.
inline constexpr uint8_t kSearchRecursive = 1;
inline constexpr uint8_t kSearchSameFields = 2;
inline constexpr uint8_t kSearchAllInputs = 4;

// The candidates of `folder` for the page, best first, and the record accepted as the same page
// (nullptr when none).
TPwdPassword* SearchCandidates(const TFormData& form, TPwdFolder& folder, int32_t minimum_level,
                               uint8_t flags, std::vector<WizardCandidate>& candidates);
// Whether the wizard may go on with `candidate` without showing itself: the search accepted a
// record (`best`) and the candidate's stored form is for the page itself: the same scheme, host
// and path (IsSamePage). A complete binding on a page that only nearly matches (another path, a
// mirror's host, plain "http" for a stored "https", even with the same query) is no such match:
// the user sees what is going to be filled first.
[[nodiscard]] bool IsSurePageMatch(const TFormData& form, const TPwdPassword* best,
                                   const WizardCandidate& candidate);
// The record's best stored form for the page (minimum level, no flags) into `candidate`, whose
// record is set; false when it has none.
bool SearchBestStoredForm(const TFormData& form, int32_t minimum_level, WizardCandidate& candidate);

}  // namespace pelorin
