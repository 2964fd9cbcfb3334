#pragma once

// Finds the records whose stored web forms fit a page: each record remembers the forms it was
// used with (page address and the bindings of input names to field ids), and a page sent by the
// browser side is scored against them.

#include <cstdint>
#include <vector>

namespace pelorin {

class TFormData;
class TPwdFolder;
class TPwdPassword;
struct TAutoFillFieldsList;

// Bits of the search. Combine with | and test with HasMatchFlag.
enum class TMatchFlags : uint8_t {
  MatchNone = 0,
  MatchRecursive = 1,   // descend into sub-folders
  MatchSameFields = 2,  // only folders with the start folder's field list (the same object)
  MatchAllInputs = 4,   // a stored form that binds an input the page lacks is rejected
  MatchStrictUrl = 8,   // addresses compared without host normalisation
};

constexpr TMatchFlags operator|(TMatchFlags a, TMatchFlags b) {
  return static_cast<TMatchFlags>(static_cast<uint8_t>(a) | static_cast<uint8_t>(b));
}
constexpr TMatchFlags WithoutMatchFlag(TMatchFlags flags, TMatchFlags removed) {
  return static_cast<TMatchFlags>(static_cast<uint8_t>(flags) & ~static_cast<uint8_t>(removed));
}
constexpr bool HasMatchFlag(TMatchFlags flags, TMatchFlags flag) {
  return (static_cast<uint8_t>(flags) & static_cast<uint8_t>(flag)) != 0;
}

// A minimum level that lets every stored form take part.
inline constexpr int32_t kAnyUrlLevel = -1;
// The level from which a candidate's stored form is taken to be for the same page.
inline constexpr int32_t kSamePageLevel = 100;

// One record with its best stored form for the page.
struct TFormMatchCandidate {
  TPwdPassword* Record = nullptr;
  TAutoFillFieldsList* Form = nullptr;  // the best stored form, nullptr before one is found
  uint16_t UrlLevel = 0;  // CompareUrls of the stored form's address against the page's
  uint16_t EqualPct = 0;  // of the page's inputs, those whose value equals the bound field
  uint16_t FoundPct = 0;  // of the page's inputs, those the stored form binds
  uint16_t CoverPct = 0;  // of the stored form's bindings, those whose input is on the page
};

// Scores one stored form of `record` against the page into the candidate's three percentages.
// A bound password-kind field never counts as equal. With MatchAllInputs a binding whose input
// the page lacks rejects the form. True when the form binds at least one of the page's inputs.
[[nodiscard]] bool ScoreStoredForm(const TFormData& page, TPwdPassword& record,
                                   TAutoFillFieldsList& stored_form, TMatchFlags flags,
                                   TFormMatchCandidate& candidate);

// The best stored form of the candidate's record for the page (most inputs bound, then most
// values equal), among those whose address reaches `minimum_level` (kAnyUrlLevel: all), written
// into the candidate, which the caller has zeroed and given its record. True when there is one.
[[nodiscard]] bool BestStoredForm(const TFormData& page, int32_t minimum_level,
                                  TFormMatchCandidate& candidate, TMatchFlags flags);

// The candidates in search order: most inputs bound, then closest address, then most values
// equal.
void SortCandidates(std::vector<TFormMatchCandidate>& candidates);

// The record of `start_folder` (and, with MatchRecursive, its sub-folders) that fits the page
// best, or nullptr. A first pass compares addresses strictly, a second one with normalised
// hosts; a pass finds a record when its best candidate's address is for the same page (level
// 100 or more). Items the logged-on user may not see are skipped; a page without address finds
// nothing. `candidates` (optional) receives the sorted candidates of the last pass that ran.
[[nodiscard]] TPwdPassword* MatchRecordForms(const TFormData& page, TPwdFolder& start_folder,
                                             int32_t minimum_level, TMatchFlags flags,
                                             std::vector<TFormMatchCandidate>* candidates);

}  // namespace pelorin
