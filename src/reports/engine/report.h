#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/drawing/geometry.h"
#include "gui/services/report_services.h"
#include "reports/engine/text_extent_cache.h"
#include "reports/preview/previewed_pages.h"

namespace pelorin::gui {
class Control;
class Printer;
class ReportPage;
}  // namespace pelorin::gui

namespace pelorin::reports {

struct TPreviewForm;

// Paper codes of TReport::PaperSize().
inline constexpr uint8_t kPaperA4 = 0;
inline constexpr uint8_t kPaperA5 = 1;
inline constexpr uint8_t kPaperA6 = 2;
inline constexpr uint8_t kPaperA3 = 3;
inline constexpr uint8_t kPaperLetter = 4;
inline constexpr uint8_t kPaperCustom = 5;

// The layout resolution of bands: screen pixels of 96 dots per inch.
inline constexpr int kScreenDpi = 96;

// A paged report. The caller lays bands out in screen pixels (a band is a control with child
// cells) and adds them one below the other; each page is recorded as a picture with the printer
// as reference device, scaled to its resolution, and that one recording serves the preview and
// the print. OnBuild fills the report each time a preview or a print is asked for; OnNewPage
// runs at the start of every page (page headers).
class TReport : public gui::TReport, public PreviewedPages {
 public:
  TReport();
  ~TReport() override;
  TReport(const TReport&) = delete;
  TReport& operator=(const TReport&) = delete;

  // The print job's document name and the preview window's caption.
  std::string Title = "Report 1";
  // The font height of cells whose own font height is 0, while they are painted (0: none).
  int32_t DefaultFontHeight = -12;
  // Asked once before pages go to the printer (not for a preview); clearing `go_on` prints
  // nothing.
  std::function<void(TReport&, bool& go_on)> OnBeforePrint;
  std::function<void(TReport&)> OnNewPage;
  std::function<void(TReport&)> OnBuild;

  // Paper in millimetres: code 0 to 4 when the size is one of theirs exactly, else 5 (custom).
  void SetPaperSize(int32_t width, int32_t height);
  uint8_t PaperSize() const { return paper_size_; }
  gui::Size CustomSize() const { return custom_size_; }
  // Margins (left, top, right, bottom) in hundredths of a millimetre; 500 each when made.
  void SetMargins(const gui::Rect& margins);
  const gui::Rect& Margins() const { return margins_; }
  // The printer that is the pages' reference device and prints them (the application's when
  // none was set).
  void SetPrinter(gui::Printer* printer);
  gui::Printer& GetPrinter();

  // Page size in screen pixels, width and height exchanged when the printer is in landscape.
  gui::Size PageSizePx() override;
  gui::Rect MarginsPx() const;
  int32_t CurX() const { return cur_x_; }
  int32_t CurY() const { return cur_y_; }
  int32_t BottomLimit() const { return bottom_limit_; }
  int32_t RoomLeft() const { return bottom_limit_ - cur_y_; }
  bool InNewPage() const { return in_new_page_; }

  void NewPage() override;
  void AddBand(gui::Control& band, uint8_t alignment) override;

  int PageCount() const override { return static_cast<int>(pages_.size()); }
  // The page, its recording closed.
  gui::ReportPage& PageMetafile(int index) override;

  // Builds the report and shows its pages in the preview window, when there are any.
  void Preview();
  // The preview window while it is shown, else none.
  TPreviewForm* PreviewWindow() const { return preview_; }
  // Builds the report and prints all its pages.
  void Print();
  // Prints the pages From to To (indexes from 0) as one print job.
  void PrintPages(int from, int to) override;
  void ClearPages();
  // The extents of the texts measured for this report (by its cells and by its walker), kept
  // until the pages are cleared.
  TTextExtentCache& TextExtents() { return extents_; }

 private:
  void AddPage();
  // Runs OnBuild (when set) on emptied pages; false when the report has no page afterwards.
  bool Build();
  gui::Size PageDeviceResolution();

  gui::Rect margins_{500, 500, 500, 500};
  uint8_t paper_size_ = kPaperA4;
  gui::Size custom_size_{210, 270};
  gui::Printer* printer_ = nullptr;
  int32_t cur_x_ = 0;
  int32_t cur_y_ = 0;
  int32_t bottom_limit_ = 0;
  gui::Size page_px_;     // portrait order; 0 = to be computed
  gui::Size print_size_;  // printable size in device pixels; 0 = to be read
  bool in_new_page_ = false;
  std::vector<std::unique_ptr<gui::ReportPage>> pages_;
  TPreviewForm* preview_ = nullptr;
  TTextExtentCache extents_;
};

}  // namespace pelorin::reports
