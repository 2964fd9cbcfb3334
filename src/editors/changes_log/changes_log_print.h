#pragma once

namespace pelorin {

struct TChangesLogWindow;

// How the window's print starts: "Print" shows the print dialog, "Print preview" previews the
// list at once with the last template of the change-log reports.
enum class ChangesLogPrint { kDialog, kPreview };

// Prints the listed entries (or the selected ones, with "Print selected records only") through
// the reports' print dialog, whose "Print current folder only" box reads "Hide passwords" here.
// The pages go to the printer only after the action log took the print.
void PrintChangesLog(TChangesLogWindow& window, ChangesLogPrint start);

// Whether the window can print at all: a report service is there.
[[nodiscard]] bool ChangesLogPrintingAvailable();

}  // namespace pelorin
