/*
 * Plans a record window without touching any control: which field goes on which page, and which
 * rows are special. PlanFieldsOf copies the few facts needed out of the database fields, and
 * PlanFieldLayout works on those copies alone. The plan names fields by their index in that list,
 * so it fits only a list in the same order.
 */
#include "editors/record_window/field_layout_plan.h"

#include "database/items/fields.h"

namespace pelorin {

bool TypeHasEditor(uint8_t data_type) {
  return data_type == kDataTypeString || data_type == kDataTypeDate ||
         data_type == kDataTypeInteger || data_type == kDataTypeFloat ||
         data_type == kDataTypeCheckbox;
}

namespace {

bool IsStampKind(uint8_t kind) {
  return kind == kKindCreated || kind == kKindModified || kind == kKindModifiedBy;
}

}  // namespace

TFieldLayoutPlan PlanFieldLayout(const std::vector<TPlanField>& fields, int32_t section_count) {
  TFieldLayoutPlan plan;
  int32_t filled = 0;
  // The break makes a section count once, however many fields it holds.
  for (int32_t s = 0; s < section_count; ++s) {
    for (const TPlanField& f : fields) {
      if (f.Group == s) {
        ++filled;
        break;
      }
    }
  }
  plan.SinglePage = filled < 2;

  // Starting at -1 lets order 0 through and keeps negative orders out. With order 5 in section 0
  // and order 3 in section 1, the 3 fails the test against 5 and gets no row.
  int64_t last_order = -1;
  for (int32_t s = 0; s < section_count; ++s) {
    TPlannedPage page;
    page.Section = s;
    for (;;) {
      int32_t best = -1;
      for (size_t i = 0; i < fields.size(); ++i) {
        const TPlanField& f = fields[i];
        if (!plan.SinglePage && f.Group != s) continue;
        if (f.Order <= last_order) continue;
        // On equal orders the earlier index wins, and the later field then fails the test above.
        if (best < 0 || f.Order < fields[static_cast<size_t>(best)].Order) {
          best = static_cast<int32_t>(i);
        }
      }
      if (best < 0) break;
      const TPlanField& f = fields[static_cast<size_t>(best)];
      page.Fields.push_back(best);
      last_order = f.Order;
      if (plan.IconBoxField < 0 && !IsStampKind(f.Kind)) plan.IconBoxField = best;
      if (plan.TitleField < 0 && TypeHasEditor(f.DataType) && f.Kind != kKindPassword &&
          f.Kind != kKindModifiedBy) {
        plan.TitleField = best;
        plan.TitleIsString = f.DataType == kDataTypeString;
      }
    }
    if (!page.Fields.empty() || plan.SinglePage) plan.Pages.push_back(std::move(page));
  }
  return plan;
}

std::vector<TPlanField> PlanFieldsOf(TPwdFieldsList& fields) {
  std::vector<TPlanField> out;
  out.reserve(static_cast<size_t>(fields.Count()));
  for (int32_t i = 0; i < fields.Count(); ++i) {
    TPwdField* f = fields.GetItem(i);
    out.push_back(TPlanField{f->DataType(), f->Kind(), f->Order(), f->GetGroup()});
  }
  return out;
}

}  // namespace pelorin
