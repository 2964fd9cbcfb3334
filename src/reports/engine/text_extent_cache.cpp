/*
 * Looks up text extents per font and measures on the canvas on a miss; the count of texts runs
 * over all fonts, and reaching the limit empties every font's map.
 */
#include "reports/engine/text_extent_cache.h"

#include "gui/drawing/canvas.h"

namespace pelorin::reports {

gui::Size TTextExtentCache::Extent(gui::Canvas& canvas, const gui::FontSpec& font,
                                   std::string_view text) {
  if (last_font_ >= fonts_.size() || !(fonts_[last_font_].first == font)) {
    last_font_ = fonts_.size();
    for (size_t i = 0; i < fonts_.size(); ++i) {
      if (fonts_[i].first == font) last_font_ = i;
    }
    if (last_font_ == fonts_.size()) fonts_.emplace_back(font, Extents{});
  }
  Extents& extents = fonts_[last_font_].second;
  if (const auto found = extents.find(text); found != extents.end()) return found->second;
  const gui::Size extent = canvas.TextExtent(text);
  // Clearing the maps leaves `fonts_` itself alone, so `extents` still refers to a live map for
  // the insertion below.
  if (texts_ >= kMaxTexts) {
    for (auto& [spec, known] : fonts_) known.clear();
    texts_ = 0;
  }
  extents.emplace(WipingString(text), extent);
  ++texts_;
  return extent;
}

void TTextExtentCache::Clear() {
  fonts_.clear();
  last_font_ = 0;
  texts_ = 0;
}

}  // namespace pelorin::reports
