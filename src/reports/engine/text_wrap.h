#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "gui/drawing/geometry.h"

namespace pelorin::gui {
class Canvas;
}

namespace pelorin::reports {

// How WrapText may break a line that is too wide; an empty set never wraps.
enum TWrapOptions : uint8_t {
  woNone = 0,
  woSpaces = 1,      // break at spaces (word wrap)
  woHyphenate = 2,   // hyphenate Latin and Cyrillic words
  woBreakWords = 4,  // cut a word without a break point at the last character that fits
};
constexpr TWrapOptions operator|(TWrapOptions a, TWrapOptions b) {
  return static_cast<TWrapOptions>(static_cast<uint8_t>(a) | static_cast<uint8_t>(b));
}

// Measures text in the font of a drawing surface.
class TextMeasurer {
 public:
  virtual ~TextMeasurer() = default;
  virtual gui::Size Extent(std::string_view text) = 0;
};

// Measures in the canvas's current font.
class TCanvasMeasurer : public TextMeasurer {
 public:
  explicit TCanvasMeasurer(gui::Canvas& canvas) : canvas_(canvas) {}
  gui::Size Extent(std::string_view text) override;

 private:
  gui::Canvas& canvas_;
};

// One line: its text, its measured width and height, its top offset from the first line's top,
// and whether it is the last piece of its source line.
using TWrapLineProc =
    std::function<void(std::string_view line, int width, int height, int top, bool end_of_line)>;

// Breaks `text` into lines that fit `width` pixels (source lines end at CR LF, CR or LF), hands
// each to `callback` (none: only measure) and returns the sum of their heights; 0 for a width of 0
// or less.
int WrapText(std::string_view text, TextMeasurer& measurer, int width, TWrapOptions options,
             const TWrapLineProc& callback);

// DrawText format flags that DrawWrappedText reads.
inline constexpr unsigned kDtCenter = 0x1;
inline constexpr unsigned kDtRight = 0x2;
inline constexpr unsigned kDtVCenter = 0x4;
inline constexpr unsigned kDtBottom = 0x8;
inline constexpr unsigned kDtWordBreak = 0x10;
inline constexpr unsigned kDtSingleLine = 0x20;
inline constexpr unsigned kDtCalcRect = 0x400;
inline constexpr unsigned kDtNoPrefix = 0x800;

// Wraps `text` to the rectangle's width in the canvas's font (at words with kDtWordBreak, else at
// the last character that fits) and draws the lines one below the other from the rectangle's top
// with the horizontal alignment of `flags`; with kDtCalcRect it draws nothing. Sets the
// rectangle's bottom to its top plus the total height and returns that height.
int DrawWrappedText(gui::Canvas& canvas, std::string_view text, gui::Rect& rect, unsigned flags);
// The same, measuring through `measurer` (in the canvas's current font).
int DrawWrappedText(gui::Canvas& canvas, TextMeasurer& measurer, std::string_view text,
                    gui::Rect& rect, unsigned flags);
// The wrap options DrawWrappedText breaks lines with: at words with kDtWordBreak, else at the
// last character that fits.
TWrapOptions WrapOptionsOf(unsigned flags);

}  // namespace pelorin::reports
