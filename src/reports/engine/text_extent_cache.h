#pragma once

// The extents of texts in the fonts of one report, measured once: a print measures every value
// when its walker sizes the cells and again when the cells are painted, and a list repeats many
// texts (dates, names, the beginnings of addresses) from record to record. The texts are values
// of records: the cache lives as long as one report and its memory is wiped when it is given
// back.

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "gui/drawing/font_description.h"
#include "gui/drawing/geometry.h"
#include "platform/memory/wiping_allocator.h"
#include "reports/engine/text_wrap.h"

namespace pelorin::gui {
class Canvas;
}

namespace pelorin::reports {

class TTextExtentCache {
 public:
  // Texts kept before the cache starts afresh.
  static constexpr size_t kMaxTexts = 1 << 16;

  // The text's extent in `font`, measured on `canvas` (whose current font is `font`) when it is
  // not known yet.
  gui::Size Extent(gui::Canvas& canvas, const gui::FontSpec& font, std::string_view text);
  void Clear();
  size_t Size() const { return texts_; }

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  // Keys and nodes in blocks that are wiped when given back.
  using Extents = std::unordered_map<WipingString, gui::Size, Hash, std::equal_to<>,
                                     WipingAllocator<std::pair<const WipingString, gui::Size>>>;

  std::vector<std::pair<gui::FontSpec, Extents>> fonts_;
  size_t last_font_ = 0;
  size_t texts_ = 0;
};

// Measures on a canvas whose current font is `font`, through the cache.
class TCachedMeasurer : public TextMeasurer {
 public:
  TCachedMeasurer(gui::Canvas& canvas, const gui::FontSpec& font, TTextExtentCache& cache)
      : canvas_(canvas), font_(font), cache_(cache) {}
  gui::Size Extent(std::string_view text) override { return cache_.Extent(canvas_, font_, text); }

 private:
  gui::Canvas& canvas_;
  const gui::FontSpec& font_;
  TTextExtentCache& cache_;
};

}  // namespace pelorin::reports
