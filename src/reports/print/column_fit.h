#pragma once

// The widths of the columns of a printed list, so that the list stays on the page.

#include <vector>

namespace pelorin {

// The widths of columns laid side by side, each overlapping the one before by a pixel (their
// lines meet), so that together they span at most `room` pixels. Columns that fit keep their
// widths; otherwise the wider columns are narrowed in proportion to their widths, none below
// its `least` width (what its caption needs); when even the least widths do not fit, every
// column is narrowed in proportion (at least one pixel).
std::vector<int> FitColumnWidths(const std::vector<int>& natural, const std::vector<int>& least,
                                 int room);

}  // namespace pelorin
