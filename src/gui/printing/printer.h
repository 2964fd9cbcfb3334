#pragma once

#include <memory>
#include <string>
#include <vector>

#include "gui/drawing/geometry.h"

namespace pelorin::gui {

class Canvas;
class Form;

enum class PageOrientation { kPortrait = 0, kLandscape = 1 };

// The application's printer: the installed printers plus the "PDF file" printer that is always
// there (it writes the document to a PDF file), the current one of them with its orientation,
// and one print job at a time on it.
class Printer {
 public:
  Printer();
  ~Printer();
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;

  // The name of the printer that writes PDF files.
  static constexpr const char* kPdfPrinterName = "PDF file";

  // Each printer as "<printer> on <port>", the "PDF file" printer last.
  std::vector<std::string> Printers() const;
  int PrinterIndex() const;
  // Makes the printer at `index` of Printers() the current one; out-of-range values are
  // ignored. Not while printing.
  void SetPrinterIndex(int index);
  bool IsPdfPrinter() const;

  PageOrientation Orientation() const;
  void SetOrientation(PageOrientation orientation);
  // Paper of the current printer in millimetres (portrait order).
  void SetPaperSize(Size millimetres);
  Size PaperSize() const;

  // The file the "PDF file" printer writes. When it is empty, BeginDoc asks for one.
  void SetPdfFileName(const std::string& path);
  const std::string& PdfFileName() const;

  // The document name of the next print job.
  void SetTitle(const std::string& title);
  const std::string& Title() const;

  // Starts the job with its first page. False when the user cancelled the choice of the PDF
  // file; throws with a message when the printer cannot start.
  [[nodiscard]] bool BeginDoc();
  // Ends the page and starts the next.
  void NewPage();
  // Ends the page and the job.
  void EndDoc();
  // Drops the job: nothing more is printed.
  void Abort();
  bool Printing() const;
  // What the current page is painted on; only while printing.
  Canvas& PageCanvas();

  // Printable area of the current page, in device pixels and in millimetres (orientation
  // applied), and the device's resolution in dots per inch.
  Size PrintableSizePixels() const;
  Size PrintableSizeMillimetres() const;
  Size Resolution() const;

  // The printer-setup dialog: printer, paper and orientation of the current printer; OK makes
  // them current. Answerable by tests like every modal form.
  bool RunSetupDialog(Form* parent);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The application's printer object, made on first use; printing runs on the GUI thread, and no
// other thread may touch it.
Printer& AppPrinter();
// Frees it (at shut-down); a later AppPrinter() makes a new one.
void FreeAppPrinter();

}  // namespace pelorin::gui
