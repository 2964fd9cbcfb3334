/*
 * Translates between the form matcher's types and the wizard's own: flags go in through
 * MatchFlags, results come back through FromMatch. The folder search and the single-record lookup
 * share that conversion, while the page check works on a candidate already converted.
 */
#include "integration/fill_wizard/wizard_matcher.h"

#include "database/items/auto_fill_data.h"
#include "integration/forms/form_data.h"
#include "integration/matcher/compare_urls.h"
#include "integration/matcher/form_matcher.h"

namespace pelorin {

namespace {

TMatchFlags MatchFlags(uint8_t flags) {
  TMatchFlags match = TMatchFlags::MatchNone;
  if ((flags & kSearchRecursive) != 0) match = match | TMatchFlags::MatchRecursive;
  if ((flags & kSearchSameFields) != 0) match = match | TMatchFlags::MatchSameFields;
  if ((flags & kSearchAllInputs) != 0) match = match | TMatchFlags::MatchAllInputs;
  return match;
}

WizardCandidate FromMatch(const TFormMatchCandidate& match) {
  // The initialiser is positional, so its order must follow the fields of WizardCandidate;
  // swapping two of the percentages would still compile.
  return {match.Record, match.Form, match.UrlLevel, match.EqualPct, match.FoundPct, match.CoverPct};
}

}  // namespace

TPwdPassword* SearchCandidates(const TFormData& form, TPwdFolder& folder, int32_t minimum_level,
                               uint8_t flags, std::vector<WizardCandidate>& candidates) {
  std::vector<TFormMatchCandidate> found;
  TPwdPassword* best = MatchRecordForms(form, folder, minimum_level, MatchFlags(flags), &found);
  // Whatever the caller's list held before is dropped, and the matcher's order is kept.
  candidates.clear();
  for (const TFormMatchCandidate& match : found) candidates.push_back(FromMatch(match));
  return best;
}

bool IsSurePageMatch(const TFormData& form, const TPwdPassword* best,
                     const WizardCandidate& candidate) {
  return best != nullptr && candidate.stored_form != nullptr &&
         IsSamePage(candidate.stored_form->Url, form.Url);
}

bool SearchBestStoredForm(const TFormData& form, int32_t minimum_level,
                          WizardCandidate& candidate) {
  TFormMatchCandidate match;
  match.Record = candidate.record;
  // On failure the caller's candidate stays as it was; on success all its fields are replaced.
  if (!BestStoredForm(form, minimum_level, match, TMatchFlags::MatchNone)) return false;
  candidate = FromMatch(match);
  return true;
}

}  // namespace pelorin
