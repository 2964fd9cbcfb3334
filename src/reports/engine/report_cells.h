#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "gui/controls/control.h"

namespace pelorin::gui {
class Canvas;
class Label;
class Panel;
}  // namespace pelorin::gui

namespace pelorin::reports {

class TPagePainter;

// Sides of a cell that get a line, as bits of TCellStyle::Borders.
inline constexpr uint8_t kBorderLeft = 1;
inline constexpr uint8_t kBorderTop = 2;
inline constexpr uint8_t kBorderRight = 4;
inline constexpr uint8_t kBorderBottom = 8;
inline constexpr uint8_t kBordersAll = kBorderLeft | kBorderTop | kBorderRight | kBorderBottom;

// What makes a control a report cell: the sides to draw and the inner margins of its text in
// pixels. Owned by the control. The control's margin (gui::Control::Margin) is the cell's border
// width: the thickness of its lines and the room its aligned children keep from its edges.
struct TCellStyle : gui::Component {
  uint8_t Borders = 0;
  int32_t MarginLeft = 4;
  int32_t MarginTop = 0;
  int32_t MarginRight = 4;
  int32_t MarginBottom = 0;
};

// Makes the control a cell: white background, border width 1, the given borders.
void ApplyCellStyle(gui::Control& control, uint8_t borders);
// The cell style of a control, or none for a control that is not a cell.
TCellStyle* CellStyleOf(const gui::Control& control);
// What a cell's lines and inner margins take of its width and height (none for a control that
// is not a cell): the room around its text.
gui::Size TextRoom(const gui::Control& cell);

// A cell that holds other cells: a panel without an edge, 400 x 40 pixels.
gui::Panel* NewCellPanel(gui::Control& parent, uint8_t borders);
// A cell with a one-line caption, sized to it with the room for its lines and margins.
gui::Label* NewLabelCell(gui::Control& parent, const std::string& caption, uint8_t borders);
// A cell whose caption wraps at words within its width.
gui::Label* NewWordWrapLabelCell(gui::Control& parent, const std::string& caption, uint8_t borders);

// Overwrites and empties the caption of every control below `root` (and its own): the values a
// print showed in its cells.
void WipeCellTexts(gui::Control& root);

// The height of `text` (of "Wy" when it is empty) painted in the cell's font and wrapping
// within `width` pixels.
int MeasureCellText(const gui::Control& cell, std::string_view text, int width);

// What a cell is painted with: its place on the page and what of the page it may paint on (its
// own and its parents' bounds), in page pixels; its border width and font as scaled to the
// page; and the colour already painted beneath it (kColorDefault when that is not known).
struct CellPaint {
  gui::Rect bounds;
  gui::Rect clip;
  int border_width = 1;
  gui::FontSpec font;
  gui::Color under = gui::kColorDefault;
};

// A cell's own painting: the border strips in the font colour, the background (unless it is the
// colour beneath), then the caption wrapped into what the borders and inner margins leave, from
// the top. Returns the background the cell's children stand on.
gui::Color PaintCell(TPagePainter& painter, const gui::Control& cell, const TCellStyle& style,
                     const CellPaint& paint);

}  // namespace pelorin::reports
