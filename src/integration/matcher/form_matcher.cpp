#include "integration/matcher/form_matcher.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "database/items/auto_fill_data.h"
#include "database/items/fields.h"
#include "database/items/pwd_folder.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"
#include "integration/forms/form_data.h"
#include "integration/matcher/compare_urls.h"
#include "platform/text_time/text.h"

namespace pelorin {
namespace {

uint16_t Percent(int32_t part, int32_t whole) {
  if (whole <= 0) return 0;
  const int64_t percent = int64_t{part} * 100 / whole;
  return static_cast<uint16_t>(std::min<int64_t>(percent, UINT16_MAX));
}

// Whether a bound field's value, as the user sees it, is the input's value.
bool SameValue(const TPwdField* field, const TEditFieldInfo& input) {
  return field != nullptr && field->Kind() != kKindPassword &&
         AnsiSameText(input.Value, field->GetDisplayText());
}

// A record's best stored form for the page under both comparisons of the addresses at once:
// each stored address is compared once and each stored form scored once.
struct BestOfRecord {
  TFormMatchCandidate strict;
  TFormMatchCandidate loose;
};

// Takes `scratch` (scored, with its level) into `best` when it binds more inputs, or as many
// with more equal values.
void KeepBetter(TFormMatchCandidate& best, const TFormMatchCandidate& scratch,
                TAutoFillFieldsList& stored_form, int32_t level) {
  if (scratch.FoundPct > best.FoundPct ||
      (scratch.FoundPct == best.FoundPct && scratch.EqualPct > best.EqualPct)) {
    best.Form = &stored_form;
    best.FoundPct = scratch.FoundPct;
    best.EqualPct = scratch.EqualPct;
    best.CoverPct = scratch.CoverPct;
    best.UrlLevel = static_cast<uint16_t>(level);
  }
}

bool Reaches(int32_t level, int32_t minimum_level) {
  return minimum_level == kAnyUrlLevel || level >= minimum_level;
}

void BestStoredForms(const TFormData& page, TUrlComparer& page_url, int32_t minimum_level,
                     TPwdPassword& record, TMatchFlags flags, BestOfRecord& best) {
  TAutoFillDataList& stored_forms = record.AutoFill();
  for (int32_t i = 0; i < stored_forms.Count(); ++i) {
    TAutoFillFieldsList& stored_form = stored_forms.GetItem(i);
    const UrlLevels levels = page_url.Compare(stored_form.Url);
    const bool strict = Reaches(levels.strict, minimum_level);
    const bool loose = Reaches(levels.loose, minimum_level);
    if (!strict && !loose) continue;
    TFormMatchCandidate scratch;
    if (!ScoreStoredForm(page, record, stored_form, flags, scratch)) continue;
    if (strict) KeepBetter(best.strict, scratch, stored_form, levels.strict);
    if (loose) KeepBetter(best.loose, scratch, stored_form, levels.loose);
  }
}

// Appends to both lists a candidate for every visible record below `start` (sub-folders only
// with MatchRecursive) whose stored forms fit the page under that list's comparison. Folders
// with another field list than `fields` are left out with what they hold when MatchSameFields is
// set. Walks with a stack of its own, in item order, so that deep trees cannot exhaust the call
// stack.
void CollectCandidates(const TFormData& page, TPwdFolder& start, const TPwdFieldsList* fields,
                       int32_t minimum_level, TMatchFlags flags,
                       std::vector<TFormMatchCandidate>& strict,
                       std::vector<TFormMatchCandidate>& loose) {
  const bool same_fields = HasMatchFlag(flags, TMatchFlags::MatchSameFields);
  const bool recursive = HasMatchFlag(flags, TMatchFlags::MatchRecursive);
  if (same_fields && start.GetFields() != fields) return;
  TUrlComparer page_url(page.Url);
  // Each folder on the stack with the next item to look at and whether the session may see it.
  struct Level {
    TPwdFolder* folder;
    int32_t next;
    bool may_see;
  };
  std::vector<Level> stack;
  stack.push_back({&start, 0, start.HasRight("", false)});
  while (!stack.empty()) {
    Level& level = stack.back();
    TPwdItemsList* items = level.folder->GetItems();
    if (items == nullptr || level.next >= items->Count()) {
      stack.pop_back();
      continue;
    }
    TPwdItem* item = items->GetItem(level.next++);
    if (item->IsFolder()) {
      auto* sub_folder = static_cast<TPwdFolder*>(item);
      if (recursive && !(same_fields && sub_folder->GetFields() != fields)) {
        const bool may_see = item->MaySeeBelow(level.may_see);
        if (may_see) stack.push_back({sub_folder, 0, may_see});
      }
      continue;
    }
    // Most records have no stored form: they are passed over before their rights are looked at.
    auto* record = static_cast<TPwdPassword*>(item);
    if (record->AutoFill().Count() == 0 || !item->MaySeeBelow(level.may_see)) continue;
    BestOfRecord best;
    best.strict.Record = best.loose.Record = record;
    BestStoredForms(page, page_url, minimum_level, *record, flags, best);
    if (best.strict.Form != nullptr) strict.push_back(best.strict);
    if (best.loose.Form != nullptr) loose.push_back(best.loose);
  }
}

bool FoundSamePage(const std::vector<TFormMatchCandidate>& sorted) {
  return !sorted.empty() && sorted.front().UrlLevel >= kSamePageLevel;
}

}  // namespace

bool ScoreStoredForm(const TFormData& page, TPwdPassword& record, TAutoFillFieldsList& stored_form,
                     TMatchFlags flags, TFormMatchCandidate& candidate) {
  // Callers score pages that have inputs; a page without any binds nothing (and divides by 1).
  const int32_t inputs = std::max(page.Count(), 1);
  const TPwdFieldsList* fields = record.GetFields();
  int32_t equal = 0;
  int32_t found = 0;
  for (const TAutoFillField& binding : stored_form.Bindings) {
    const TEditFieldInfo* input = page.FindFieldByName(binding.FormFieldName);
    if (input == nullptr) {
      if (HasMatchFlag(flags, TMatchFlags::MatchAllInputs)) return false;
      continue;
    }
    ++found;
    if (fields != nullptr && SameValue(fields->FindById(binding.FieldId), *input)) ++equal;
  }
  candidate.EqualPct = Percent(equal, inputs);
  candidate.FoundPct = Percent(found, inputs);
  candidate.CoverPct = Percent(found, stored_form.Count());
  return candidate.FoundPct > 0;
}

bool BestStoredForm(const TFormData& page, int32_t minimum_level, TFormMatchCandidate& candidate,
                    TMatchFlags flags) {
  TPwdPassword& record = *candidate.Record;
  TAutoFillDataList& stored_forms = record.AutoFill();
  const bool strict = HasMatchFlag(flags, TMatchFlags::MatchStrictUrl);
  TUrlComparer page_url(page.Url);
  for (int32_t i = 0; i < stored_forms.Count(); ++i) {
    TAutoFillFieldsList& stored_form = stored_forms.GetItem(i);
    const UrlLevels levels = page_url.Compare(stored_form.Url);
    const int32_t level = strict ? levels.strict : levels.loose;
    if (!Reaches(level, minimum_level)) continue;
    TFormMatchCandidate scratch;
    if (!ScoreStoredForm(page, record, stored_form, flags, scratch)) continue;
    KeepBetter(candidate, scratch, stored_form, level);
  }
  return candidate.Form != nullptr;
}

void SortCandidates(std::vector<TFormMatchCandidate>& candidates) {
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const TFormMatchCandidate& a, const TFormMatchCandidate& b) {
                     if (a.FoundPct != b.FoundPct) return a.FoundPct > b.FoundPct;
                     if (a.UrlLevel != b.UrlLevel) return a.UrlLevel > b.UrlLevel;
                     return a.EqualPct > b.EqualPct;
                   });
}

TPwdPassword* MatchRecordForms(const TFormData& page, TPwdFolder& start_folder,
                               int32_t minimum_level, TMatchFlags flags,
                               std::vector<TFormMatchCandidate>* candidates) {
  std::vector<TFormMatchCandidate> local;
  std::vector<TFormMatchCandidate>& found = candidates != nullptr ? *candidates : local;
  found.clear();
  if (page.Url.empty()) return nullptr;
  // Both passes in one walk: the strict comparison's candidates decide when their best is for
  // the same page, else those of the comparison with normalised hosts.
  std::vector<TFormMatchCandidate> loose;
  CollectCandidates(page, start_folder, start_folder.GetFields(), minimum_level,
                    WithoutMatchFlag(flags, TMatchFlags::MatchStrictUrl), found, loose);
  SortCandidates(found);
  if (FoundSamePage(found)) return found.front().Record;
  found.swap(loose);
  SortCandidates(found);
  return FoundSamePage(found) ? found.front().Record : nullptr;
}

}  // namespace pelorin
