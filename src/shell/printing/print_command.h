#pragma once

namespace pelorin {
class TPwdBase;
}

namespace pelorin::shell {

class TMainForm;

// How a print starts: "Print..." shows the dialog; the toolbar's "Print" and "Print preview"
// print or preview the current folder at once with the last template, without the dialog.
enum class PrintStart { kDialog, kQuickPrint, kQuickPreview };

// Prints records of the current database through the print dialog (nothing without the right
// "P"). While no report service is registered the dialog's builder raises the missing-service
// error, which the command's caller shows.
void PrintCommand(TMainForm& main_form, PrintStart start);

// The print's logging callback: printing may go on only when the action-log server took the
// action "Printing" for the database (always, for a database that logs no user actions).
void LogPrinting(TPwdBase& database, bool& go_on);

// "Print..." (the print dialog), the toolbar's "Print" and "Print preview".
void PrintDialogCommand(TMainForm& mf);
void QuickPrintCommand(TMainForm& mf);
void PrintPreviewCommand(TMainForm& mf);

}  // namespace pelorin::shell
