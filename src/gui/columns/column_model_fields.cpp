// Column sets against a folder's field definitions: matching, aligning and writing back.
#include <cstdint>
#include <unordered_set>

#include "database/items/fields.h"
#include "database/items/pwd_folder.h"
#include "gui/columns/column_model.h"

namespace pelorin {

TzqColumnsList* TzqColListCollection::FindBestColumnList(const TPwdFolder& folder) const {
  const TPwdFieldsList* fields = folder.GetFields();
  // With no fields there is nothing to match (and nothing to divide by).
  if (fields == nullptr || fields->Count() == 0) return nullptr;
  const int64_t field_count = fields->Count();
  int64_t best = 0;
  TzqColumnsList* chosen = nullptr;
  for (const auto& list : lists_) {
    int64_t found = 0;
    for (int32_t i = 0; i < list->Count(); ++i) {
      if (fields->FindByName(list->GetItem(i)->Name) != nullptr) ++found;
    }
    int64_t score = found * 1000 / field_count;
    if (field_count == list->Count()) ++score;
    if (score > best) {
      best = score;
      chosen = list.get();
    }
  }
  if (best < 750) return nullptr;
  chosen->Exact = best > 1000;
  return chosen;
}

void TzqColumnsList::SyncWithFields(const TPwdFolder& folder, bool merge) {
  const TPwdFieldsList* fields = folder.GetFields();
  if (!merge) {
    Clear();
  } else {
    for (int32_t i = Count() - 1; i >= 0; --i) {
      if (fields == nullptr || fields->FindByName(GetItem(i)->Name) == nullptr) Delete(i);
    }
  }
  if (fields == nullptr) return;
  for (int32_t p = 0; p < fields->Count(); ++p) {
    const TPwdField* field = fields->GetColumnItem(p);
    if (field == nullptr) continue;
    if (merge) {
      if (TzqColumn* column = FindByName(field->Name())) {
        column->Id = field->Id();
        continue;
      }
    }
    int32_t at = 0;
    if (p > 0) {
      at = Count();
      if (const TPwdField* before = fields->GetColumnItem(p - 1)) {
        const TzqColumn* previous = merge ? FindByName(before->Name()) : FindById(before->Id());
        if (previous != nullptr) at = IndexOf(previous) + 1;
      }
    }
    TzqColumn* column = Add(field->Name());
    column->Caption = field->Name();
    column->Width = field->Width();
    column->WidthChars = field->WidthChars();
    column->Visible = field->Visible();
    Move(Count() - 1, at);
    column->Id = field->Id();
  }
}

void TzqColumnsList::ApplyToFields(const TPwdFolder& folder) {
  TPwdFieldsList* fields = folder.GetFields();
  if (fields == nullptr) return;
  // A field named by two columns (a repeated id in damaged settings) takes the first one only:
  // a second would move it again and give the fields after it positions past the last.
  std::unordered_set<const TPwdField*> placed;
  int32_t q = 0;
  for (const auto& column : columns_) {
    TPwdField* field = fields->FindById(column->Id);
    if (field == nullptr || !placed.insert(field).second) continue;
    field->SetName(column->Name);
    field->SetWidth(column->Width);
    field->SetWidthChars(column->WidthChars);
    field->SetVisible(column->Visible);
    field->SetColumnIndex(q);
    ++q;
  }
}

}  // namespace pelorin
