/*
 * Turns controls into report cells, measures their captions and paints them onto a page. A cell is
 * a control that owns a TCellStyle component; its margin doubles as the thickness of its lines.
 * Measuring and painting take their flags from one helper and both end in WrapText, so with the
 * same font and width a caption breaks into the same lines in both. Painting works inwards: border
 * strips, background, inner margins, caption.
 */
#include "reports/engine/report_cells.h"

#include <memory>

#include "gui/controls/label.h"
#include "gui/controls/panel.h"
#include "gui/drawing/canvas.h"
#include "gui/drawing/image_canvas.h"
#include "reports/engine/page_painter.h"
#include "reports/engine/text_extent_cache.h"
#include "reports/engine/text_wrap.h"

namespace pelorin::reports {

namespace {

constexpr gui::Color kCellBackground = gui::Rgb(255, 255, 255);
constexpr gui::Color kDefaultTextColor = gui::Rgb(0, 0, 0);

// WrapOptionsOf looks at kDtWordBreak alone, so a control that is no label, or a label without
// word wrap, still has a wide caption cut at the last character that fits; kDtSingleLine does not
// keep it on one line.
unsigned TextFlagsOf(const gui::Control& cell) {
  unsigned flags = kDtNoPrefix;
  const auto* label = dynamic_cast<const gui::Label*>(&cell);
  if (label != nullptr) {
    switch (label->GetTextAlign()) {
      case gui::TextAlign::kLeft:
        break;
      case gui::TextAlign::kRight:
        flags |= kDtRight;
        break;
      case gui::TextAlign::kCenter:
        flags |= kDtCenter;
        break;
    }
  }
  flags |= label != nullptr && label->WordWrap() ? kDtWordBreak : kDtSingleLine;
  return flags;
}

}  // namespace

void ApplyCellStyle(gui::Control& control, uint8_t borders) {
  // Cells are painted by the report from their colours; their widgets are never shown.
  control.SetDrawnByOwner(true);
  control.SetColor(kCellBackground);
  control.SetMargin(1);
  // A control styled earlier keeps its component but has its inner margins set back to the
  // defaults. Margin and style must both be in place before TextRoom is called below, as it reads
  // them.
  TCellStyle* style = CellStyleOf(control);
  if (style == nullptr) style = control.Own(std::make_unique<TCellStyle>());
  *style = TCellStyle{};
  style->Borders = borders;
  // A cell that sizes itself to its caption leaves room for its lines and inner margins, so that
  // the whole caption is painted.
  if (auto* label = dynamic_cast<gui::Label*>(&control)) label->SetAutoSizeRoom(TextRoom(control));
}

// With all four borders, margin 1 and the default inner margins this is 4 + 4 + 1 + 1 = 10 wide
// and 0 + 0 + 1 + 1 = 2 high.
gui::Size TextRoom(const gui::Control& cell) {
  const TCellStyle* style = CellStyleOf(cell);
  if (style == nullptr) return {};
  const int b = cell.Margin();
  auto line = [&](uint8_t side) { return (style->Borders & side) != 0 ? b : 0; };
  return gui::Size{style->MarginLeft + style->MarginRight + line(kBorderLeft) + line(kBorderRight),
                   style->MarginTop + style->MarginBottom + line(kBorderTop) + line(kBorderBottom)};
}

TCellStyle* CellStyleOf(const gui::Control& control) { return control.FindComponent<TCellStyle>(); }

gui::Panel* NewCellPanel(gui::Control& parent, uint8_t borders) {
  gui::Panel* panel = gui::NewPanel(parent, gui::PanelEdge::kNone);
  panel->SetSize(400, 40);
  ApplyCellStyle(*panel, borders);
  return panel;
}

gui::Label* NewLabelCell(gui::Control& parent, const std::string& caption, uint8_t borders) {
  gui::Label* label = gui::NewLabel(parent, caption);
  label->SetAutoSize(true);
  ApplyCellStyle(*label, borders);
  return label;
}

gui::Label* NewWordWrapLabelCell(gui::Control& parent, const std::string& caption,
                                 uint8_t borders) {
  gui::Label* label = gui::NewWordWrapLabel(parent, caption);
  label->SetAutoSize(true);
  ApplyCellStyle(*label, borders);
  return label;
}

void WipeCellTexts(gui::Control& root) {
  for (size_t i = 0; i < root.ChildCount(); ++i) WipeCellTexts(*root.Child(i));
  if (auto* label = dynamic_cast<gui::Label*>(&root)) {
    label->WipeText();
  } else if (!root.Text().empty()) {
    root.SetText(std::string());
  }
}

// `width` is used as given and the result covers the text alone: the caller accounts for TextRoom
// in both directions.
int MeasureCellText(const gui::Control& cell, std::string_view text, int width) {
  // Measured at the screen's resolution, the one that bands are laid out in.
  gui::ImageCanvas measuring(1, 1);
  gui::Canvas& canvas = measuring.GetCanvas();
  canvas.SetFont(cell.Font());
  gui::Rect rect{0, 0, width, 0};
  return DrawWrappedText(canvas, text.empty() ? std::string_view("Wy") : text, rect,
                         TextFlagsOf(cell) | kDtCalcRect);
}

gui::Color PaintCell(TPagePainter& painter, const gui::Control& cell, const TCellStyle& style,
                     const CellPaint& paint) {
  const gui::Rect& r = paint.bounds;
  const int b = paint.border_width;
  const gui::Color line =
      cell.TextColor() == gui::kColorDefault ? kDefaultTextColor : cell.TextColor();
  gui::Rect text = r;
  auto strip = [&](uint8_t side, const gui::Rect& rect) {
    if ((style.Borders & side) == 0) return false;
    if (!rect.IsEmpty()) painter.Fill(rect, line, paint.clip);
    return true;
  };
  // The upright strips run the full height and the level ones the full width, so the corners are
  // filled whichever sides are on. With bounds 0..100, borders of 1 and margins of 4, the
  // background spans 1..99 and the text 5..95.
  if (strip(kBorderLeft, gui::Rect{r.left, r.top, r.left + b, r.bottom})) text.left += b;
  if (strip(kBorderTop, gui::Rect{r.left, r.top, r.right, r.top + b})) text.top += b;
  if (strip(kBorderRight, gui::Rect{r.right - b, r.top, r.right, r.bottom})) text.right -= b;
  if (strip(kBorderBottom, gui::Rect{r.left, r.bottom - b, r.right, r.bottom})) text.bottom -= b;
  // The default is resolved first, because kColorDefault in `paint.under` means an unknown colour,
  // not one to compare with.
  const gui::Color background =
      cell.GetColor() == gui::kColorDefault ? kCellBackground : cell.GetColor();
  // A background the colour of what lies beneath changes nothing on the page.
  if (!text.IsEmpty() && background != paint.under) painter.Fill(text, background, paint.clip);
  text.left += style.MarginLeft;
  text.top += style.MarginTop;
  text.right -= style.MarginRight;
  text.bottom -= style.MarginBottom;
  const std::string caption = cell.Text();
  if (caption.empty() || text.right <= text.left) return background;
  // The lines as DrawWrappedText breaks them, each drawn from the top of the text room and cut
  // off at its edges.
  painter.UseFont(paint.font);
  painter.UseTextColor(line);
  const unsigned flags = TextFlagsOf(cell);
  const gui::Rect room = Intersection(text, paint.clip);
  // Extents not yet known are measured in the canvas's current font and stored under `paint.font`,
  // so UseFont has to come first.
  TCachedMeasurer measurer(painter.Canvas(), paint.font, painter.Extents());
  WrapText(caption, measurer, text.Width(), WrapOptionsOf(flags),
           [&](std::string_view piece, int width, int height, int top, bool) {
             // For a text room of 5..95 and a piece 30 wide, centring gives 5 + (90 - 30) / 2 = 35
             // and right alignment 95 - 30 = 65.
             int x = text.left;
             if ((flags & kDtCenter) != 0) x += (text.Width() - width) / 2;
             if ((flags & kDtRight) != 0) x = text.right - width;
             painter.Text(x, text.top + top, gui::Size{width, height}, piece, room);
           });
  return background;
}

}  // namespace pelorin::reports
