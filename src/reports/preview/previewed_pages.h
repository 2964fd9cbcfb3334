#pragma once

#include "gui/drawing/geometry.h"

namespace pelorin::gui {
class ReportPage;
}  // namespace pelorin::gui

namespace pelorin::reports {

// The pages of a built report as the preview window shows and prints them.
class PreviewedPages {
 public:
  virtual ~PreviewedPages() = default;
  virtual int PageCount() const = 0;
  // The page, its recording closed.
  virtual gui::ReportPage& PageMetafile(int index) = 0;
  // Page size in screen pixels, width and height exchanged in landscape.
  virtual gui::Size PageSizePx() = 0;
  // Prints the pages From to To (indexes from 0) as one print job.
  virtual void PrintPages(int from, int to) = 0;
};

}  // namespace pelorin::reports
