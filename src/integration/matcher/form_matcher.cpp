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
#include "platform/text.h"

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

// Appends a candidate for every visible record below `start` (sub-folders only with
// MatchRecursive) whose stored forms fit the page. Folders with another field list than
// `fields` are left out with what they hold when MatchSameFields is set. Walks with a stack of
// its own, in item order, so that deep trees cannot exhaust the call stack.
void CollectCandidates(const TFormData& page, TPwdFolder& start, const TPwdFieldsList* fields,
                       int32_t minimum_level, TMatchFlags flags,
                       std::vector<TFormMatchCandidate>& candidates) {
  const bool same_fields = HasMatchFlag(flags, TMatchFlags::MatchSameFields);
  const bool recursive = HasMatchFlag(flags, TMatchFlags::MatchRecursive);
  std::vector<std::pair<TPwdFolder*, int32_t>> stack;
  if (same_fields && start.GetFields() != fields) return;
  stack.emplace_back(&start, 0);
  while (!stack.empty()) {
    auto& [folder, next] = stack.back();
    TPwdItemsList* items = folder->GetItems();
    if (items == nullptr || next >= items->Count()) {
      stack.pop_back();
      continue;
    }
    TPwdItem* item = items->GetItem(next++);
    if (!item->HasRight("", false)) continue;
    if (item->IsFolder()) {
      auto* sub_folder = static_cast<TPwdFolder*>(item);
      if (recursive && !(same_fields && sub_folder->GetFields() != fields)) {
        stack.emplace_back(sub_folder, 0);
      }
      continue;
    }
    TFormMatchCandidate candidate;
    candidate.Record = static_cast<TPwdPassword*>(item);
    if (BestStoredForm(page, minimum_level, candidate, flags)) candidates.push_back(candidate);
  }
}

// One pass: the sorted candidates, and the first one's record when its address is for the same
// page.
TPwdPassword* RunPass(const TFormData& page, TPwdFolder& start, const TPwdFieldsList* fields,
                      int32_t minimum_level, TMatchFlags flags,
                      std::vector<TFormMatchCandidate>& candidates) {
  candidates.clear();
  if (page.Url.empty()) return nullptr;
  CollectCandidates(page, start, fields, minimum_level, flags, candidates);
  SortCandidates(candidates);
  if (!candidates.empty() && candidates.front().UrlLevel >= kSamePageLevel) {
    return candidates.front().Record;
  }
  return nullptr;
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
  for (int32_t i = 0; i < stored_forms.Count(); ++i) {
    TAutoFillFieldsList& stored_form = stored_forms.GetItem(i);
    const int32_t level = CompareUrls(stored_form.Url, page.Url, strict);
    if (minimum_level != kAnyUrlLevel && level < minimum_level) continue;
    TFormMatchCandidate scratch;
    if (!ScoreStoredForm(page, record, stored_form, flags, scratch)) continue;
    if (scratch.FoundPct > candidate.FoundPct ||
        (scratch.FoundPct == candidate.FoundPct && scratch.EqualPct > candidate.EqualPct)) {
      candidate.Form = &stored_form;
      candidate.FoundPct = scratch.FoundPct;
      candidate.EqualPct = scratch.EqualPct;
      candidate.CoverPct = scratch.CoverPct;
      candidate.UrlLevel = static_cast<uint16_t>(level);
    }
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
  const TPwdFieldsList* fields = start_folder.GetFields();
  TPwdPassword* record = RunPass(page, start_folder, fields, minimum_level,
                                 flags | TMatchFlags::MatchStrictUrl, found);
  if (record != nullptr) return record;
  return RunPass(page, start_folder, fields, minimum_level,
                 WithoutMatchFlag(flags, TMatchFlags::MatchStrictUrl), found);
}

}  // namespace pelorin
