/*
 * Shrinks table columns to a given room. Natural widths that fit are returned unchanged; otherwise
 * columns shrink in proportion, but not below their least widths unless even those are too wide
 * together.
 */
#include "reports/print/column_fit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>

namespace pelorin {

std::vector<int> FitColumnWidths(const std::vector<int>& natural, const std::vector<int>& least,
                                 int room) {
  const size_t n = natural.size();
  if (n == 0) return {};
  // Neighbouring columns share a pixel.
  const int64_t budget = static_cast<int64_t>(room) + static_cast<int64_t>(n) - 1;
  const int64_t total = std::accumulate(natural.begin(), natural.end(), int64_t{0});
  if (total <= budget) return natural;
  std::vector<int> floor_width(n);
  for (size_t i = 0; i < n; ++i) {
    // A least width above the natural one is cut to it, a missing one counts as 1, and no column
    // gets less than 1 pixel.
    floor_width[i] = std::clamp(i < least.size() ? least[i] : 1, 1, std::max(natural[i], 1));
  }
  std::vector<int> widths(n);
  const int64_t least_total = std::accumulate(floor_width.begin(), floor_width.end(), int64_t{0});
  if (least_total > budget) {
    const double scale = static_cast<double>(std::max<int64_t>(budget, 0)) / total;
    for (size_t i = 0; i < n; ++i) {
      widths[i] = std::max(1, static_cast<int>(std::floor(natural[i] * scale)));
    }
    return widths;
  }
  // Columns that would fall below their least width keep it; the others share the rest.
  std::vector<bool> held(n, false);
  double scale = 1;
  // Holding a column lowers the scale for the rest, which can push others below their least width,
  // so this repeats until none is added. Natural 100 and 400, least 80 and 50, budget 280: scale
  // 0.56 would give 56, so the first is held at 80 and the second gets 400 * 0.5 = 200.
  for (bool changed = true; changed;) {
    changed = false;
    int64_t held_total = 0;
    int64_t free_total = 0;
    for (size_t i = 0; i < n; ++i) {
      if (held[i]) {
        held_total += floor_width[i];
      } else {
        free_total += natural[i];
      }
    }
    if (free_total == 0) break;
    scale = static_cast<double>(budget - held_total) / free_total;
    for (size_t i = 0; i < n; ++i) {
      if (!held[i] && natural[i] * scale < floor_width[i]) {
        held[i] = true;
        changed = true;
      }
    }
  }
  for (size_t i = 0; i < n; ++i) {
    widths[i] = held[i]
                    ? floor_width[i]
                    : std::max(floor_width[i], static_cast<int>(std::floor(natural[i] * scale)));
  }
  return widths;
}

}  // namespace pelorin
