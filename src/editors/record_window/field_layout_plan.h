#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pelorin {

class TPwdFieldsList;

// What the record window's layout needs to know of a field.
struct TPlanField {
  uint8_t DataType = 0;
  uint8_t Kind = 0;
  int32_t Order = 0;
  uint8_t Group = 0;  // section index, already clamped to the sections
};

// One page of the record window: its section and the fields it shows, as indexes into the
// planned field list, in editing order.
struct TPlannedPage {
  int32_t Section = 0;
  std::vector<int32_t> Fields;
};

// The pages and the special rows of a record window.
struct TFieldLayoutPlan {
  // At most one section holds fields: every field goes on the first page and the pages of the
  // other sections stay, empty.
  bool SinglePage = false;
  std::vector<TPlannedPage> Pages;
  // The field whose row holds the icon box (the first row that is not created, modified or
  // modified by), -1 when none.
  int32_t IconBoxField = -1;
  // The title field: the first row with an editor that is neither a password nor "modified
  // by", -1 when none. Only a string title names the record (and has to be filled in).
  int32_t TitleField = -1;
  bool TitleIsString = false;
};

// Lays the fields out on the section pages. Pages are taken in section order; each takes,
// again and again, the field of its section (any field for a single page) with the smallest
// order above the last order placed, which is not reset between pages: a field whose order is
// not above that of a field placed before it is not shown. A page that receives no field is
// dropped, unless the window has a single page.
TFieldLayoutPlan PlanFieldLayout(const std::vector<TPlanField>& fields, int32_t section_count);

// The layout input of a folder's field list (sections clamped as the engine clamps them).
std::vector<TPlanField> PlanFieldsOf(TPwdFieldsList& fields);

// Data types that get an editor (string, date, integer, float, checkbox).
bool TypeHasEditor(uint8_t data_type);

}  // namespace pelorin
