#pragma once

#include <cstdint>

namespace pelorin {

class TPwdFolder;
class TPwdItemsList;
class TPwdPassword;

// Sorts a list of records by the field with that id as the folder chooses it (SetSortColumn,
// SetSortDescending): dates and floats numerically by their 8-byte values, integers by their
// 4-byte values, everything else by display text (case-insensitive, locale-aware). The folder's
// own sort field is read unmasked. Records whose field list holds no field of the sort field's
// type at that index (records of other folders in a search result) make the whole sort compare
// display texts, a missing field counting as empty. Equal values keep their relative order.
void SortRecordList(TPwdItemsList& list, int32_t fieldId, bool descending, TPwdFolder& folder);

// One comparison under the folder's current sort choice (-1, 0 or 1, negated when descending),
// by the same rules for this pair of records.
int32_t CompareRecordsByColumn(TPwdFolder& folder, TPwdPassword& a, TPwdPassword& b);

}  // namespace pelorin
