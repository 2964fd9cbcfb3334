/*
 * Builds a report as a list of recorded pages, then previews or prints those recordings. Bands are
 * placed with a cursor in screen pixels, and positions are scaled to the printer's resolution only
 * when a page is created or a band painted. Build empties the pages and runs OnBuild, whose
 * AddBand calls start new pages as room runs out; each new page may call OnNewPage, which can add
 * bands itself.
 */
#include "reports/engine/report.h"

#include <array>
#include <cmath>
#include <stdexcept>

#include "gui/application/wait_cursor.h"
#include "gui/controls/control.h"
#include "gui/drawing/canvas.h"
#include "gui/forms/form.h"
#include "gui/printing/printer.h"
#include "gui/printing/report_page.h"
#include "reports/engine/band_painter.h"
#include "reports/preview/preview_form.h"

namespace pelorin::reports {

namespace {

// Width and height in millimetres, indexed by paper code, so the order must match the kPaper
// constants.
constexpr std::array<gui::Size, 5> kPaperSizes{
    {{210, 297}, {148, 210}, {105, 148}, {297, 420}, {216, 280}}};

// Millimetres to screen pixels, to the nearest integer (halves to the even one).
int MillimetresToPx(int32_t mm) {
  // A4 gives 96 * 210 / 25.4 = 793.7, so 794 pixels, by 1123.
  return static_cast<int>(std::lrint(static_cast<double>(kScreenDpi) * mm / 25.4));
}

// Hundredths of a millimetre to screen pixels.
int HundredthsToPx(int32_t hundredths) {
  // A margin of 500 gives 18.9, so 19 pixels.
  return static_cast<int>(std::lrint(static_cast<double>(kScreenDpi) * hundredths / 1000.0 / 2.54));
}

// The colour of the paper and of the preview's pages.
constexpr gui::Color kPageColour = gui::Rgb(255, 255, 255);

// Restores a band's width when the painting ends, however it ends.
class WidthRestorer {
 public:
  explicit WidthRestorer(gui::Control& band) : band_(band), width_(band.Width()) {}
  ~WidthRestorer() {
    if (band_.Width() != width_) band_.SetWidth(width_);
  }
  WidthRestorer(const WidthRestorer&) = delete;
  WidthRestorer& operator=(const WidthRestorer&) = delete;

 private:
  gui::Control& band_;
  int width_;
};

}  // namespace

TReport::TReport() = default;

TReport::~TReport() { ClearPages(); }

void TReport::SetPaperSize(int32_t width, int32_t height) {
  custom_size_ = gui::Size{width, height};
  paper_size_ = kPaperCustom;
  for (size_t code = 0; code < kPaperSizes.size(); ++code) {
    if (kPaperSizes[code] == custom_size_) {
      paper_size_ = static_cast<uint8_t>(code);
      break;
    }
  }
  // Zero makes PageSizePx compute the size again.
  page_px_ = {};
}

void TReport::SetMargins(const gui::Rect& margins) { margins_ = margins; }

void TReport::SetPrinter(gui::Printer* printer) {
  printer_ = printer;
  // The printable size was read from the previous printer.
  print_size_ = {};
}

gui::Printer& TReport::GetPrinter() {
  if (printer_ == nullptr) printer_ = &gui::AppPrinter();
  return *printer_;
}

gui::Size TReport::PageSizePx() {
  if (page_px_.width == 0 || page_px_.height == 0) {
    const gui::Size mm = paper_size_ < kPaperSizes.size() ? kPaperSizes[paper_size_] : custom_size_;
    page_px_ = gui::Size{MillimetresToPx(mm.width), MillimetresToPx(mm.height)};
  }
  // The cached size stays in portrait order and the orientation is asked on each call, so
  // switching it needs no reset.
  if (GetPrinter().Orientation() == gui::PageOrientation::kLandscape) {
    return gui::Size{page_px_.height, page_px_.width};
  }
  return page_px_;
}

gui::Rect TReport::MarginsPx() const {
  return gui::Rect{HundredthsToPx(margins_.left), HundredthsToPx(margins_.top),
                   HundredthsToPx(margins_.right), HundredthsToPx(margins_.bottom)};
}

gui::Size TReport::PageDeviceResolution() { return GetPrinter().Resolution(); }

void TReport::AddPage() {
  const gui::Size page = PageSizePx();
  const gui::Size dpi = PageDeviceResolution();
  // At 600 dpi an A4 page becomes 794 * 6.25 = 4962.5, rounded to the even 4962, by 7019 device
  // pixels.
  const gui::Size device{ScalePixels(page.width, static_cast<double>(dpi.width) / kScreenDpi),
                         ScalePixels(page.height, static_cast<double>(dpi.height) / kScreenDpi)};
  pages_.push_back(std::make_unique<gui::ReportPage>(device));
  // Set before OnNewPage runs, since header bands already check the room left.
  bottom_limit_ = page.height - MarginsPx().bottom;
  // A band added by the page header that overflows starts a further page without a header.
  if (OnNewPage && !in_new_page_) {
    in_new_page_ = true;
    try {
      OnNewPage(*this);
    } catch (...) {
      // Left set after an exception, the flag would suppress the header of later pages.
      in_new_page_ = false;
      throw;
    }
    in_new_page_ = false;
  }
}

void TReport::NewPage() {
  const gui::Rect margins = MarginsPx();
  // The cursor is reset before AddPage because header bands move it down; resetting it afterwards
  // would paint the next band over them.
  cur_y_ = margins.top;
  cur_x_ = margins.left;
  AddPage();
}

void TReport::AddBand(gui::Control& band, uint8_t alignment) {
  // A band taller than a whole page is not split: it gets a new page and is painted there as it
  // is.
  if (band.Height() > RoomLeft()) NewPage();
  // ClearPages leaves the old bottom limit, so there can seem to be room while no page exists.
  if (pages_.empty()) AddPage();
  gui::ReportPage& page = *pages_.back();
  const int page_width = PageSizePx().width;
  // Covers the early return and exceptions as well, so the caller's band keeps its width.
  WidthRestorer restore(band);
  int x = 0;
  switch (alignment) {
    case gui::kBandAtLeft:
      x = cur_x_;
      break;
    case gui::kBandCentred:
      // Centred on the full paper width, margins not considered: a band 200 wide on A4 starts at
      // (794 - 200) / 2 = 297.
      x = (page_width - band.Width()) / 2;
      break;
    case gui::kBandAtRight:
      x = page_width - band.Width();
      break;
    case gui::kBandFullWidth:
      x = cur_x_;
      band.SetWidth(page_width - MarginsPx().right - cur_x_);
      break;
    default:
      return;
  }
  const gui::Size dpi = PageDeviceResolution();
  const BandScale scale{static_cast<double>(dpi.width) / kScreenDpi,
                        static_cast<double>(dpi.height) / kScreenDpi, DefaultFontHeight};
  // Pages are white, as the preview and the printer's paper show them.
  PaintBand(page.GetCanvas(), band,
            gui::Point{ScalePixels(x, scale.x), ScalePixels(cur_y_, scale.y)}, scale, kPageColour,
            extents_);
  // The cursor advances by the unscaled height, as it counts screen pixels.
  cur_y_ += band.Height();
}

gui::ReportPage& TReport::PageMetafile(int index) {
  if (index < 0 || index >= PageCount()) throw std::out_of_range("No such report page.");
  gui::ReportPage& page = *pages_[static_cast<size_t>(index)];
  page.Close();
  return page;
}

// Without OnBuild the pages that were added beforehand are kept and used.
bool TReport::Build() {
  if (OnBuild) {
    BusyScope busy;
    ClearPages();
    OnBuild(*this);
  }
  return PageCount() > 0;
}

void TReport::Preview() {
  if (!Build()) return;
  std::unique_ptr<TPreviewForm> preview = NewPreviewForm(nullptr);
  preview_ = preview.get();
  // Declared after the window's owner and so destroyed before it: PreviewWindow() stops returning
  // the window before it is deleted, also when an exception ends the preview.
  struct Clear {
    TPreviewForm*& preview;
    ~Clear() { preview = nullptr; }
  } clear{preview_};
  preview->Report = this;
  preview->Form->SetCaption(Title);
  GotoPage(*preview, 0);
  preview->Form->ShowModal();
}

void TReport::Print() {
  if (!Build()) return;
  PrintPages(0, PageCount() - 1);
}

void TReport::PrintPages(int from, int to) {
  // With 5 pages, -3 to 99 becomes 0 to 4. An empty report makes `to` -1 and returns before
  // OnBeforePrint is asked.
  if (from < 0) from = 0;
  if (to > PageCount() - 1) to = PageCount() - 1;
  if (from > to) return;
  if (OnBeforePrint) {
    bool go_on = true;
    OnBeforePrint(*this, go_on);
    if (!go_on) return;
  }
  gui::Printer& printer = GetPrinter();
  if (print_size_.width == 0 || print_size_.height == 0) {
    print_size_ = printer.PrintableSizePixels();
  }
  bool started = false;
  try {
    for (int i = from; i <= to; ++i) {
      gui::ReportPage& page = PageMetafile(i);
      // The job begins only once its first page is at hand, so a failure there leaves no job to
      // end.
      if (i == from) {
        printer.SetTitle(Title);
        if (!printer.BeginDoc()) return;
        started = true;
      }
      page.Play(printer.PageCanvas(),
                gui::Rect{0, 0, print_size_.width - 1, print_size_.height - 1});
      // Only between pages, otherwise the job would end with a blank sheet.
      if (i < to) printer.NewPage();
    }
  } catch (...) {
    // The job that was started is ended on the way out; the first error is the one reported.
    if (started) {
      try {
        printer.EndDoc();
      } catch (...) {
      }
    }
    throw;
  }
  printer.EndDoc();
}

void TReport::ClearPages() {
  while (!pages_.empty()) pages_.pop_back();
  extents_.Clear();
  const gui::Rect margins = MarginsPx();
  cur_y_ = margins.top;
  cur_x_ = margins.left;
  page_px_ = {};
}

}  // namespace pelorin::reports
