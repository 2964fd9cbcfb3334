#include "reports/engine/report_cells.h"

#include <memory>

#include "gui/canvas.h"
#include "gui/image_canvas.h"
#include "gui/label.h"
#include "gui/panel.h"
#include "reports/engine/text_wrap.h"

namespace pelorin::reports {

namespace {

constexpr gui::Color kCellBackground = gui::Rgb(255, 255, 255);
constexpr gui::Color kDefaultTextColor = gui::Rgb(0, 0, 0);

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
  control.SetColor(kCellBackground);
  control.SetMargin(1);
  TCellStyle* style = CellStyleOf(control);
  if (style == nullptr) style = control.Own(std::make_unique<TCellStyle>());
  *style = TCellStyle{};
  style->Borders = borders;
  // A cell that sizes itself to its caption leaves room for its lines and inner margins, so that
  // the whole caption is painted.
  if (auto* label = dynamic_cast<gui::Label*>(&control)) label->SetAutoSizeRoom(TextRoom(control));
}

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

int MeasureCellText(const gui::Control& cell, std::string_view text, int width) {
  // Measured at the screen's resolution, the one that bands are laid out in.
  gui::ImageCanvas measuring(1, 1);
  gui::Canvas& canvas = measuring.GetCanvas();
  canvas.SetFont(cell.Font());
  gui::Rect rect{0, 0, width, 0};
  return DrawWrappedText(canvas, text.empty() ? std::string_view("Wy") : text, rect,
                         TextFlagsOf(cell) | kDtCalcRect);
}

void PaintCell(gui::Canvas& canvas, const gui::Control& cell, const TCellStyle& style,
               const CellPaint& paint) {
  const int w = paint.client.width;
  const int h = paint.client.height;
  const int b = paint.border_width;
  const gui::Color line =
      cell.TextColor() == gui::kColorDefault ? kDefaultTextColor : cell.TextColor();
  gui::Rect text{0, 0, w, h};
  auto strip = [&](uint8_t side, const gui::Rect& rect) {
    if ((style.Borders & side) == 0) return false;
    if (!rect.IsEmpty()) canvas.FillRect(rect, line);
    return true;
  };
  if (strip(kBorderLeft, gui::Rect{0, 0, b, h})) text.left += b;
  if (strip(kBorderTop, gui::Rect{0, 0, w, b})) text.top += b;
  if (strip(kBorderRight, gui::Rect{w - b, 0, w, h})) text.right -= b;
  if (strip(kBorderBottom, gui::Rect{0, h - b, w, h})) text.bottom -= b;
  const gui::Color background =
      cell.GetColor() == gui::kColorDefault ? kCellBackground : cell.GetColor();
  if (!text.IsEmpty()) canvas.FillRect(text, background);
  text.left += style.MarginLeft;
  text.top += style.MarginTop;
  text.right -= style.MarginRight;
  text.bottom -= style.MarginBottom;
  canvas.Save();
  canvas.SetFont(paint.font);
  canvas.SetTextColor(line);
  DrawWrappedText(canvas, cell.Text(), text, TextFlagsOf(cell));
  canvas.Restore();
}

}  // namespace pelorin::reports
