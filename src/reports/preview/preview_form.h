#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "gui/drawing/geometry.h"
#include "gui/drawing/image.h"
#include "reports/preview/previewed_pages.h"

namespace pelorin::gui {
class Form;
class Label;
class PaintBox;
class PopupMenu;
class ScrollBox;
class ToolBar;
}  // namespace pelorin::gui

namespace pelorin::reports {

// How a page is fitted into the preview window.
inline constexpr int32_t kViewFitHeight = 0;
inline constexpr int32_t kViewFitWidth = 1;
inline constexpr int32_t kViewOneToOne = 2;

// Buttons of the preview's tool bar.
inline constexpr int kPreviewFirst = 0;
inline constexpr int kPreviewPrevious = 1;
inline constexpr int kPreviewNext = 2;
inline constexpr int kPreviewLast = 3;
inline constexpr int kPreviewPrint = 4;
inline constexpr int kPreviewSetup = 5;
inline constexpr int kPreviewView = 6;
inline constexpr int kPreviewClose = 7;

// The window that shows the pages of a built report one at a time. It never builds the report
// itself; printing from it prints the pages already there.
struct TPreviewForm {
  TPreviewForm();
  ~TPreviewForm();
  TPreviewForm(const TPreviewForm&) = delete;
  TPreviewForm& operator=(const TPreviewForm&) = delete;

  std::unique_ptr<gui::Form> Form;
  gui::ToolBar* Toolbar = nullptr;
  gui::ScrollBox* ScrollBox = nullptr;
  gui::PaintBox* PaintBox = nullptr;
  gui::Label* PageLabel = nullptr;
  int32_t ViewMode = kViewOneToOne;
  // "Fit &Height", "Fit &Width", "&1:1", in the order of the view modes.
  gui::PopupMenu* ViewMenu = nullptr;
  // The current page rendered at the paint box's size (null until painted).
  gui::Image PageBitmap;
  PreviewedPages* Report = nullptr;  // not owned
  int32_t CurrentPage = 0;
  int32_t BitmapPage = -1;
  // Opens the view menu at a point of the screen (tests replace it: a real menu waits for the
  // user).
  std::function<void(gui::PopupMenu&, gui::Point)> OpenMenu;
};

// Builds the window, not shown: screen width - 40 by screen height - 100 pixels, centred; the
// tool bar at the top with the page label at its right end, the scrolled page below.
std::unique_ptr<TPreviewForm> NewPreviewForm(gui::Form* parent);
void GotoPage(TPreviewForm& preview, int32_t index);
void SetViewMode(TPreviewForm& preview, int32_t mode);
// Enables the buttons for the current page and writes "Page n of m" into the label.
void UpdatePreviewState(TPreviewForm& preview);
// Sizes the paint box for the view mode (run on resize and on a change of the mode).
void LayoutPreview(TPreviewForm& preview);

}  // namespace pelorin::reports
