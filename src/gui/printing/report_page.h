#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gui/drawing/geometry.h"
#include "gui/drawing/image.h"

namespace pelorin::gui {

class Canvas;

// A text a page draws, in pixels of the page: where the text stands and the part of it that
// the clipping lets through (empty when none does, narrower when the text is cut).
struct DrawnText {
  std::string text;
  Rect bounds;
  Rect visible;
};

// One page of a report, recorded as a picture in the pixels of its reference device (the
// printer) and played back at any size: into a preview image or onto a printer page. The
// recording is open from the start and is closed the first time the page is played; it cannot
// be drawn into afterwards.
class ReportPage {
 public:
  explicit ReportPage(Size size);
  ~ReportPage();
  ReportPage(const ReportPage&) = delete;
  ReportPage& operator=(const ReportPage&) = delete;

  // The page in pixels of the reference device.
  Size PageSize() const;
  bool Recording() const;
  // What the page is drawn on; only while it records.
  Canvas& GetCanvas();
  void Close();
  // Plays the page stretched into `target` of the canvas.
  void Play(Canvas& canvas, const Rect& target);
  // The page as a picture of width x height on white. When that is narrower than the page, the
  // page is rendered at its full size first and shrunk smoothly, so that thin lines and small
  // text stay readable. With a pixel ratio above 1 the picture holds that many more pixels
  // each way and draws at width x height logical pixels.
  Image Render(int width, int height, double pixel_ratio = 1.0);
  // Every text the page draws, in drawing order, as it is played at its own size.
  std::vector<DrawnText> DrawnTexts();
  // Overwrites the recording where it is kept: the page's printed values (passwords among
  // them) do not stay in memory given back. The page draws nothing afterwards. Done when the
  // page goes. Beyond its reach: the copies Qt's text layout and paint engines make while a
  // page is played, which Qt frees without overwriting them; the window system's copy of a
  // preview on the screen; and what the printing system keeps of a printed page (Qt hands a
  // native printer the pages as a PDF file spooled by CUPS).
  void Wipe();
  // The recorded bytes as they are kept (to check what is left of them).
  std::string_view RecordedBytes();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace pelorin::gui
