/*
 * Shows one page of a report at a time and lets the user turn pages, print and change the fit.
 * Tool bar clicks and most keys go through OnButton, which moves by way of Step and GotoPage; the
 * arrow keys scroll instead. LayoutPreview gives the paint box the size that the view mode asks
 * for, and PaintPage renders the page at that size and keeps the bitmap. The current page, the
 * view mode and the bitmap live in TPreviewForm, and UpdatePreviewState brings the buttons and the
 * label in line with them after a move.
 */
#include "reports/preview/preview_form.h"

#include <cmath>
#include <string>

#include "gui/controls/label.h"
#include "gui/controls/paint_box.h"
#include "gui/controls/scroll_box.h"
#include "gui/controls/tool_bar.h"
#include "gui/controls/tool_bar_button_place.h"
#include "gui/desktop/screen.h"
#include "gui/dialogs/message_box.h"
#include "gui/drawing/canvas.h"
#include "gui/drawing/image_list.h"
#include "gui/drawing/named_icons.h"
#include "gui/forms/form.h"
#include "gui/menus_keys/keys.h"
#include "gui/menus_keys/popup_menu.h"
#include "gui/printing/report_page.h"

namespace pelorin::reports {

namespace {

constexpr int kToolbarWidth = 440;
constexpr int kPageLabelWidth = 160;
constexpr int kPageLabelFontHeight = -11;
constexpr int kNoImage = -1;

int PageCountOf(const TPreviewForm& p) { return p.Report != nullptr ? p.Report->PageCount() : 0; }

int Rounded(double value) { return static_cast<int>(std::lrint(value)); }

void PrintAll(TPreviewForm& p) {
  if (PageCountOf(p) > 0) p.Report->PrintPages(0, PageCountOf(p) - 1);
}

void OpenViewMenu(TPreviewForm& p) {
  const gui::Point at = gui::ToolBarButtonLowerLeft(*p.Toolbar, kPreviewView);
  if (p.OpenMenu) p.OpenMenu(*p.ViewMenu, at);
}

// Moves only to a page that exists and is not the current one. Keys get here without a look at the
// button's enabled state, so the range is checked again: Page Up on the first page asks for index
// -1, as does End without a report, and both only refresh the buttons.
void Step(TPreviewForm& p, int32_t index) {
  const int count = PageCountOf(p);
  if (count > 0 && index >= 0 && index < count && index != p.CurrentPage) {
    GotoPage(p, index);
  } else {
    UpdatePreviewState(p);
  }
}

void OnButton(TPreviewForm& p, int index) {
  switch (index) {
    case kPreviewFirst:
      Step(p, 0);
      break;
    case kPreviewPrevious:
      Step(p, p.CurrentPage - 1);
      break;
    case kPreviewNext:
      Step(p, p.CurrentPage + 1);
      break;
    case kPreviewLast:
      Step(p, PageCountOf(p) - 1);
      break;
    case kPreviewPrint:
      PrintAll(p);
      UpdatePreviewState(p);
      break;
    case kPreviewSetup:
      MsgBox("Not implemented.", 0);
      UpdatePreviewState(p);
      break;
    case kPreviewView:
      OpenViewMenu(p);
      UpdatePreviewState(p);
      break;
    case kPreviewClose:
      p.Form->Close();
      break;
    default:
      break;
  }
}

// Returns whether the key was used. With Ctrl down only P and V count, so Ctrl+Home does not turn
// to the first page.
bool OnKey(TPreviewForm& p, int key, gui::ShiftState shift) {
  if (shift.control) {
    if (key == 'P') {
      OnButton(p, kPreviewPrint);
      return true;
    }
    if (key == 'V') {
      OnButton(p, kPreviewView);
      return true;
    }
    return false;
  }
  switch (key) {
    case gui::key::kPrior:
      OnButton(p, kPreviewPrevious);
      return true;
    case gui::key::kNext:
      OnButton(p, kPreviewNext);
      return true;
    case gui::key::kHome:
      OnButton(p, kPreviewFirst);
      return true;
    case gui::key::kEnd:
      OnButton(p, kPreviewLast);
      return true;
    case gui::key::kLeft:
    case gui::key::kRight:
    case gui::key::kUp:
    case gui::key::kDown:
      p.ScrollBox->ScrollLines(key == gui::key::kLeft    ? -1
                               : key == gui::key::kRight ? 1
                                                         : 0,
                               key == gui::key::kUp     ? -1
                               : key == gui::key::kDown ? 1
                                                        : 0);
      UpdatePreviewState(p);
      return true;
    default:
      return false;
  }
}

void PaintPage(TPreviewForm& p, gui::Canvas& canvas) {
  // Covers a missing report too, as its page count is 0 and no index is below that.
  if (p.CurrentPage < 0 || p.CurrentPage >= PageCountOf(p)) return;
  const gui::Size size = p.PaintBox->ClientSize();
  const double ratio = p.PaintBox->PixelRatio();
  const gui::Size pixels{Rounded(size.width * ratio), Rounded(size.height * ratio)};
  // Rendering is repeated only when the page or its size in pixels changed; other repaints draw
  // the kept bitmap. The size is compared with the pixel ratio applied: a box of 400 by 500 at
  // ratio 1.5 needs a bitmap of 600 by 750, so a new ratio alone also causes a new rendering.
  if (p.PageBitmap.IsNull() || p.BitmapPage != p.CurrentPage ||
      p.PageBitmap.ImageSize() != pixels) {
    p.PageBitmap = p.Report->PageMetafile(p.CurrentPage).Render(size.width, size.height, ratio);
    p.BitmapPage = p.CurrentPage;
  }
  canvas.DrawImage(0, 0, p.PageBitmap);
}

void BuildToolbar(TPreviewForm& p) {
  TPreviewForm* raw = &p;
  p.Toolbar = gui::NewToolBar(*p.Form);
  p.Toolbar->SetAlign(gui::Align::kTop);
  p.Toolbar->SetShowCaptions(true);
  // The tool bar owns the list; the pointer kept here serves only to fill it and hand it to
  // SetImages.
  auto* images = p.Toolbar->Own(std::make_unique<gui::ImageList>(16, 16));
  const int printer_image = gui::LoadIconToList("Print16", *images);
  p.Toolbar->SetImages(images);
  // The buttons are known by their position, so they must be added in the order of the kPreview
  // constants, which OnButton and UpdatePreviewState use as indexes.
  p.Toolbar->AddButton("<<", kNoImage, "First page");
  p.Toolbar->AddButton("<", kNoImage, "Previous page");
  p.Toolbar->AddButton(">", kNoImage, "Next page");
  p.Toolbar->AddButton(">>", kNoImage, "Last page");
  p.Toolbar->AddButton(" Print", printer_image, "Print");
  p.Toolbar->AddButton("Setup", kNoImage, "Setup");
  p.Toolbar->AddButton("View", kNoImage, "View", true);
  p.Toolbar->AddButton("Close", kNoImage, "Close");
  p.Toolbar->OnButtonClick = [raw](gui::ToolBar&, int index) { OnButton(*raw, index); };
  p.Toolbar->OnDropDown = [raw](gui::ToolBar&, int index) { OnButton(*raw, index); };
  p.PageLabel = gui::NewLabel(*p.Toolbar, "");
  p.PageLabel->SetName("PageLabel");
  p.PageLabel->SetTextAlign(gui::TextAlign::kRight);
  p.PageLabel->SetVerticalCenter(true);
  gui::FontSpec font = p.PageLabel->Font();
  font.height = kPageLabelFontHeight;
  p.PageLabel->SetFont(font);
  p.PageLabel->SetWidth(kPageLabelWidth);
  p.PageLabel->SetAlign(gui::Align::kRight);
}

void BuildViewMenu(TPreviewForm& p) {
  TPreviewForm* raw = &p;
  p.ViewMenu = gui::NewPopupMenu(*p.Form);
  // An item's position is its view mode: OnPopup below checks item 0 for fit height, 1 for fit
  // width and 2 for 1:1. A new item has to keep the two in step.
  p.ViewMenu->AddItem("Fit &Height", [raw] { SetViewMode(*raw, kViewFitHeight); });
  p.ViewMenu->AddItem("Fit &Width", [raw] { SetViewMode(*raw, kViewFitWidth); });
  p.ViewMenu->AddItem("&1:1", [raw] { SetViewMode(*raw, kViewOneToOne); });
  p.ViewMenu->OnPopup = [raw](gui::PopupMenu& menu) {
    for (int mode = kViewFitHeight; mode <= kViewOneToOne; ++mode) {
      menu.SetItemChecked(mode, mode == raw->ViewMode);
    }
  };
  p.OpenMenu = [](gui::PopupMenu& menu, gui::Point at) { menu.Popup(at); };
}

}  // namespace

TPreviewForm::TPreviewForm() = default;

TPreviewForm::~TPreviewForm() {
  // The page shown holds printed values as pixels.
  PageBitmap.Wipe();
}

std::unique_ptr<TPreviewForm> NewPreviewForm(gui::Form* parent) {
  auto preview = std::make_unique<TPreviewForm>();
  TPreviewForm& p = *preview;
  // The handlers keep this address. It stays good after the return because only the unique_ptr
  // moves; the object itself can be neither copied nor moved.
  TPreviewForm* raw = preview.get();
  p.Form = gui::NewForm(parent, "Preview");
  const gui::Size screen = gui::PrimaryScreenSize();
  p.Form->SetSize(screen.width - 40, screen.height - 100);
  p.Form->CenterOver(nullptr);
  p.Form->SetKeyPreview(true);
  BuildToolbar(p);
  p.Toolbar->SetMinSize(gui::Size{kToolbarWidth, 0});
  p.ScrollBox = gui::NewScrollBox(*p.Form);
  p.ScrollBox->SetName("PreviewScrollBox");
  p.ScrollBox->SetAlign(gui::Align::kClient);
  p.PaintBox = gui::NewPaintBox(*p.ScrollBox);
  p.PaintBox->SetName("PreviewPage");
  p.ScrollBox->SetContent(*p.PaintBox);
  p.PaintBox->OnPaint = [raw](gui::PaintBox&, gui::Canvas& canvas) { PaintPage(*raw, canvas); };
  p.ScrollBox->OnResize = [raw](gui::Control&) { LayoutPreview(*raw); };
  BuildViewMenu(p);
  p.Form->OnEscape = [raw](gui::Form&) {
    raw->Form->Close();
    return true;
  };
  p.Form->OnKeyDown = [raw](gui::Control&, int& key, gui::ShiftState shift) {
    // The key comes by reference: one that the preview used goes back as 0, others are left as
    // they were.
    if (OnKey(*raw, key, shift)) key = 0;
  };
  // With no report yet, this leaves only Setup, View and Close enabled and the label blank.
  UpdatePreviewState(p);
  return preview;
}

// Takes the index unchecked; Step does the check for buttons and keys. The repaint is asked for
// explicitly because the next page may have the same size, and then the layout changes nothing.
void GotoPage(TPreviewForm& preview, int32_t index) {
  preview.CurrentPage = index;
  LayoutPreview(preview);
  preview.PaintBox->Invalidate();
  UpdatePreviewState(preview);
}

void SetViewMode(TPreviewForm& preview, int32_t mode) {
  // Choosing the current mode again keeps the scroll position, which a real change sets back to
  // the top left corner.
  if (mode == preview.ViewMode) return;
  preview.ViewMode = mode;
  preview.ScrollBox->SetScrollPosition(gui::Point{0, 0});
  LayoutPreview(preview);
  preview.PaintBox->Invalidate();
}

void UpdatePreviewState(TPreviewForm& preview) {
  const int count = PageCountOf(preview);
  gui::ToolBar& bar = *preview.Toolbar;
  // On the last of three pages the index is 2, so 2 < 3 - 1 fails and Next and Last go off.
  // Without pages the test is 0 < -1, which turns them off as well.
  bar.SetButtonEnabled(kPreviewFirst, preview.CurrentPage >= 1);
  bar.SetButtonEnabled(kPreviewPrevious, preview.CurrentPage >= 1);
  bar.SetButtonEnabled(kPreviewNext, preview.CurrentPage < count - 1);
  bar.SetButtonEnabled(kPreviewLast, preview.CurrentPage < count - 1);
  bar.SetButtonEnabled(kPreviewPrint, count >= 1);
  for (int always : {kPreviewSetup, kPreviewView, kPreviewClose})
    bar.SetButtonEnabled(always, true);
  preview.PageLabel->SetText(count > 0 ? "Page " + std::to_string(preview.CurrentPage + 1) +
                                             " of " + std::to_string(count) + "  "
                                       : std::string());
}

void LayoutPreview(TPreviewForm& preview) {
  if (PageCountOf(preview) == 0) return;
  const gui::Size page = preview.Report->PageSizePx();
  // The fits below divide by these sizes.
  if (page.width <= 0 || page.height <= 0) return;
  const gui::Size client = preview.ScrollBox->ClientSize();
  gui::Size size = page;
  switch (preview.ViewMode) {
    case kViewFitHeight:
      // The height fills the window and the width follows the page's proportions: a page of 800 by
      // 1000 in a client height of 600 becomes 480 by 600. Working in double keeps the fraction
      // until the final rounding.
      size = gui::Size{Rounded(static_cast<double>(client.height) * page.width / page.height),
                       client.height};
      preview.ScrollBox->SetScrollPosition(gui::Point{preview.ScrollBox->ScrollPosition().x, 0});
      break;
    case kViewFitWidth:
      size = gui::Size{client.width,
                       Rounded(static_cast<double>(client.width) * page.height / page.width)};
      break;
    // 1:1 keeps the page's own size, and the scroll box shows the part that fits.
    default:
      break;
  }
  preview.PaintBox->SetSize(size.width, size.height);
}

}  // namespace pelorin::reports
