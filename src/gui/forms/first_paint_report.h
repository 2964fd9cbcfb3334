#pragma once

namespace pelorin::gui {

// With the environment variable PELORIN_REPORT_FIRST_PAINT set, the first paint of a top-level
// window writes "first-paint <ns>" to standard error, the time on the monotonic clock, so that a
// benchmark can measure how long the program takes to show its window. Does nothing otherwise.
void InstallFirstPaintReportIfAsked();

}  // namespace pelorin::gui
