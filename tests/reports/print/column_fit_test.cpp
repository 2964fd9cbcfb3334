// The widths of a printed list's columns: kept when they fit, narrowed onto the page otherwise,
// the narrow ones kept at what their captions need while the wide ones give way.
#include "reports/print/column_fit.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace pelorin {
namespace {

using W = std::vector<int>;

TEST(ColumnFitTest, ColumnsAreNarrowedOntoThePage) {
  struct Case {
    const char* name;
    W natural;
    W least;
    int room;
    W widths;
  } cases[] = {
      {"nothing", {}, {}, 100, {}},
      // Neighbouring lines share a pixel: 50 + 51 - 1 = 100.
      {"fits exactly", {50, 51}, {10, 10}, 100, {50, 51}},
      {"fits", {30, 40}, {10, 10}, 500, {30, 40}},
      {"in proportion", {200, 100}, {10, 10}, 150, {100, 50}},
      // The narrow column keeps its caption's width; the wide ones share the rest.
      {"least width held", {400, 400, 40}, {20, 20, 38}, 301, {132, 132, 38}},
      // A least width above the column's own is not a reason to widen it.
      {"least above natural", {400, 20}, {30, 60}, 200, {181, 20}},
      // When even the captions do not fit, all are narrowed alike.
      {"captions too wide", {100, 100}, {90, 90}, 99, {50, 50}},
      {"no room", {100, 100}, {10, 10}, 0, {1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const W widths = FitColumnWidths(c.natural, c.least, c.room);
    EXPECT_EQ(widths, c.widths);
    if (!widths.empty() && c.room > 0) {
      const int span =
          std::accumulate(widths.begin(), widths.end(), 0) - static_cast<int>(widths.size()) + 1;
      EXPECT_LE(span, c.room);
    }
  }
}

}  // namespace
}  // namespace pelorin
