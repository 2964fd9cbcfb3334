#pragma once

#include <cstdint>

namespace pelorin::gui {

// A colour in the 0x00BBGGRR layout of the stored settings and the drawing code. A value with
// the top bit set names a system colour by its index (see the constants below); it is resolved
// against the current style when it is drawn.
using Color = uint32_t;

constexpr Color kSystemColorFlag = 0x80000000u;
constexpr Color kColorDefault = 0x1FFFFFFFu;  // "no colour of its own": the control's default

constexpr Color Rgb(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<Color>(r) | (static_cast<Color>(g) << 8) | (static_cast<Color>(b) << 16);
}
constexpr uint8_t RedOf(Color c) { return static_cast<uint8_t>(c & 0xFF); }
constexpr uint8_t GreenOf(Color c) { return static_cast<uint8_t>((c >> 8) & 0xFF); }
constexpr uint8_t BlueOf(Color c) { return static_cast<uint8_t>((c >> 16) & 0xFF); }
constexpr bool IsSystemColor(Color c) { return (c & kSystemColorFlag) != 0 && c != kColorDefault; }

// System colour indices.
constexpr Color kColorWindow = kSystemColorFlag | 5;
constexpr Color kColorWindowText = kSystemColorFlag | 8;
constexpr Color kColorAppWorkspace = kSystemColorFlag | 12;
constexpr Color kColorHighlight = kSystemColorFlag | 13;
constexpr Color kColorHighlightText = kSystemColorFlag | 14;
constexpr Color kColorBtnFace = kSystemColorFlag | 15;
constexpr Color kColorBtnShadow = kSystemColorFlag | 16;
constexpr Color kColorGrayText = kSystemColorFlag | 17;
constexpr Color kColorBtnText = kSystemColorFlag | 18;
constexpr Color kColorBtnHighlight = kSystemColorFlag | 20;
constexpr Color kColorInfoBk = kSystemColorFlag | 24;

// The colour a system colour stands for now (plain colours are returned unchanged).
Color ResolveColor(Color color);

}  // namespace pelorin::gui
