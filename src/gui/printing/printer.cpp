/*
 * Runs print jobs through QPrinter, on an installed printer or into a PDF file. An index in Impl
 * selects the target and Impl::Apply transfers that choice to QPrinter; a running job is an active
 * QPainter with a Canvas on top. BeginDoc opens a job, NewPage separates its pages, and EndDoc or
 * Abort closes it, dropping the canvas before the painter ends. Before a PDF is written, its file
 * is created or restricted to owner access. RunSetupDialog applies the user's choices through the
 * public setters, and AppPrinter hands out one shared instance.
 */
#include "gui/printing/printer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <array>
#include <cerrno>
#include <stdexcept>

#include "gui/application/qt_internal.h"
#include "gui/controls/button.h"
#include "gui/controls/combo_box.h"
#include "gui/controls/label.h"
#include "gui/controls/panel.h"
#include "gui/dialogs/file_dialog.h"
#include "gui/drawing/canvas.h"
#include "gui/forms/form.h"
#include "platform/system/system_error.h"

namespace pelorin::gui {

namespace {

// What the list shows of a printer that has no location: the print system it goes through.
constexpr const char* kSpoolerPort = "CUPS";
// The "port" of the printer that writes files.
constexpr const char* kFilePort = "FILE:";

// RunSetupDialog takes the position in the combo box as the index into kPapers, so items must be
// added in table order.
struct PaperChoice {
  const char* name;
  Size millimetres;
};

// The paper sizes the setup dialog offers.
constexpr std::array<PaperChoice, 5> kPapers{{{"A4 (210 x 297 mm)", {210, 297}},
                                              {"A5 (148 x 210 mm)", {148, 210}},
                                              {"A6 (105 x 148 mm)", {105, 148}},
                                              {"A3 (297 x 420 mm)", {297, 420}},
                                              {"Letter (216 x 280 mm)", {216, 280}}}};

// Owned here and empty until AppPrinter is first called.
std::unique_ptr<Printer> app_printer;

// The mode of a printed file: its pages may hold passwords in clear.
constexpr mode_t kPrintFileMode = 0600;

// Makes the file the printer is about to write readable by its owner only, a new one as an
// existing one; true when it was made here. Raises when that cannot be done: nothing is printed
// into a file others could read.
bool PreparePrivateFile(const std::string& path) {
  const std::string failure = "Cannot start printing on " + path;
  // O_EXCL makes the open fail when the file exists, so success proves that the file was created
  // by this call.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kPrintFileMode);
  const bool made = fd >= 0;
  if (!made) {
    // Just "already exists" leads to the second attempt; other errors, such as a missing
    // directory, raise at once.
    if (errno != EEXIST) ThrowLastSystemError(failure);
    // Never blocks on a FIFO without a reader; a directory fails to open for writing.
    fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) ThrowLastSystemError(failure);
  }
  // The mode given to open is ignored for an existing file, so this is what turns 0644 into 0600.
  // It works on the open descriptor, so the file changed is the one that was opened.
  if (::fchmod(fd, kPrintFileMode) != 0) {
    // Saved first, because close and unlink may overwrite errno.
    const int error = errno;
    ::close(fd);
    // A file that was there before stays in place.
    if (made) ::unlink(path.c_str());
    throw SystemError(failure, error);
  }
  ::close(fd);
  // The caller needs this to know whether it may delete the file if the job does not start.
  return made;
}

}  // namespace

struct Printer::Impl {
  QPrinter printer{QPrinter::ScreenResolution};
  QList<QPrinterInfo> installed;
  int index = 0;  // into installed, installed.size() = the PDF printer
  std::string pdf_file;
  std::string title;
  // Declared between printer and canvas so that destruction runs canvas, painter, printer, each
  // before the object it draws on.
  QPainter painter;
  std::unique_ptr<Canvas> canvas;

  // With three printers installed, 0 to 2 are real and 3 is the PDF printer; with none installed,
  // index 0 already means PDF.
  bool PdfChosen() const { return index >= installed.size(); }

  // Transfers the chosen target to QPrinter. Switching the format or the printer may replace the
  // page layout, so size and orientation are read before the switch and set again after it.
  void Apply() {
    const QPageLayout::Orientation orientation = printer.pageLayout().orientation();
    const QPageSize page = printer.pageLayout().pageSize();
    if (PdfChosen()) {
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(detail::ToQt(pdf_file));
    } else {
      printer.setOutputFormat(QPrinter::NativeFormat);
      printer.setPrinterName(installed[index].printerName());
    }
    printer.setPageSize(page);
    printer.setPageOrientation(orientation);
    // A file has no unprintable edges.
    if (PdfChosen()) printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
  }
};

Printer::Printer() : impl_(std::make_unique<Impl>()) {
  impl_->installed = QPrinterInfo::availablePrinters();
  const QString preferred = QPrinterInfo::defaultPrinterName();
  // Starts at the PDF printer, which stays current when the system names no default printer or one
  // that is not in the list.
  impl_->index = static_cast<int>(impl_->installed.size());
  for (qsizetype i = 0; i < impl_->installed.size(); ++i) {
    if (impl_->installed[i].printerName() == preferred) impl_->index = static_cast<int>(i);
  }
  // Set before Apply, which reads the layout back and carries it over to the chosen printer.
  impl_->printer.setPageSize(QPageSize(QPageSize::A4));
  impl_->printer.setPageOrientation(QPageLayout::Portrait);
  impl_->Apply();
}

Printer::~Printer() {
  // A job still open is dropped, not completed.
  if (Printing()) Abort();
}

// The order must match Impl::index: the installed printers as Qt lists them, then the PDF printer.
// A printer without a location reads "<printer> on CUPS".
std::vector<std::string> Printer::Printers() const {
  std::vector<std::string> names;
  for (const QPrinterInfo& info : impl_->installed) {
    const std::string port =
        info.location().isEmpty() ? std::string(kSpoolerPort) : detail::FromQt(info.location());
    names.push_back(detail::FromQt(info.printerName()) + " on " + port);
  }
  names.push_back(std::string(kPdfPrinterName) + " on " + kFilePort);
  return names;
}

int Printer::PrinterIndex() const { return impl_->index; }

void Printer::SetPrinterIndex(int index) {
  // An index equal to the number of installed printers is valid, as it selects the PDF printer.
  if (Printing() || index < 0 || index > impl_->installed.size()) return;
  impl_->index = index;
  impl_->Apply();
}

bool Printer::IsPdfPrinter() const { return impl_->PdfChosen(); }

PageOrientation Printer::Orientation() const {
  return impl_->printer.pageLayout().orientation() == QPageLayout::Landscape
             ? PageOrientation::kLandscape
             : PageOrientation::kPortrait;
}

void Printer::SetOrientation(PageOrientation orientation) {
  impl_->printer.setPageOrientation(
      orientation == PageOrientation::kLandscape ? QPageLayout::Landscape : QPageLayout::Portrait);
}

void Printer::SetPaperSize(Size millimetres) {
  if (millimetres.width <= 0 || millimetres.height <= 0) return;
  impl_->printer.setPageSize(
      QPageSize(QSizeF(millimetres.width, millimetres.height), QPageSize::Millimeter));
}

Size Printer::PaperSize() const {
  const QSizeF size = impl_->printer.pageLayout().pageSize().size(QPageSize::Millimeter);
  return Size{qRound(size.width()), qRound(size.height())};
}

void Printer::SetPdfFileName(const std::string& path) {
  impl_->pdf_file = path;
  // During a job the path is merely stored; Apply passes it on when the next job begins.
  if (impl_->PdfChosen() && !Printing()) impl_->printer.setOutputFileName(detail::ToQt(path));
}

const std::string& Printer::PdfFileName() const { return impl_->pdf_file; }

// BeginDoc reads the title, so a change during a job affects the next one.
void Printer::SetTitle(const std::string& title) { impl_->title = title; }

const std::string& Printer::Title() const { return impl_->title; }

bool Printer::BeginDoc() {
  if (Printing()) throw std::logic_error("A print job is already running.");
  if (impl_->PdfChosen() && impl_->pdf_file.empty()) {
    FileDialog dialog;
    dialog.filter = "PDF files (*.pdf)|*.pdf";
    dialog.default_extension = "pdf";
    dialog.title = "Print to file";
    dialog.options.overwrite_prompt = true;
    if (!dialog.Execute(FileDialogMode::kSave)) return false;
    // The chosen name goes to QPrinter but not into pdf_file, so the next job asks again.
    impl_->printer.setOutputFileName(detail::ToQt(dialog.file_name));
  } else {
    impl_->Apply();
  }
  impl_->printer.setDocName(detail::ToQt(impl_->title));
  // Read back from QPrinter to cover both a preset path and one chosen in the dialog. It is empty
  // for a real printer, which skips the file preparation.
  const std::string file =
      impl_->PdfChosen() ? detail::FromQt(impl_->printer.outputFileName()) : std::string();
  // Must come before the painter begins, because from then on Qt may write page content to the
  // file.
  const bool made = !file.empty() && PreparePrivateFile(file);
  if (!impl_->painter.begin(&impl_->printer)) {
    // Removes the empty file left by the failed start, but not one that existed before.
    if (made) ::unlink(file.c_str());
    const std::string target =
        impl_->PdfChosen() ? file : detail::FromQt(impl_->printer.printerName());
    throw std::runtime_error("Cannot start printing on " + target + ".");
  }
  impl_->canvas = std::make_unique<Canvas>(impl_->painter);
  return true;
}

void Printer::NewPage() {
  if (!Printing()) return;
  // A failure leaves the job open, so the caller still has to end or abort it.
  if (!impl_->printer.newPage()) throw std::runtime_error("Cannot start a new printer page.");
}

void Printer::EndDoc() {
  if (!Printing()) return;
  impl_->canvas.reset();
  if (!impl_->painter.end()) throw std::runtime_error("Cannot finish the print job.");
}

void Printer::Abort() {
  if (!Printing()) return;
  impl_->canvas.reset();
  // Aborting comes before ending the painter, as ending it first would complete the document the
  // way EndDoc does.
  impl_->printer.abort();
  impl_->painter.end();
}

// The painter's state is the single record of a running job; no separate flag has to be kept in
// step.
bool Printer::Printing() const { return impl_->painter.isActive(); }

Canvas& Printer::PageCanvas() {
  if (!impl_->canvas) throw std::logic_error("The printer is not printing.");
  return *impl_->canvas;
}

// The PDF printer has zero margins, so this is its whole page; on other printers the margins are
// taken off.
Size Printer::PrintableSizePixels() const {
  const QRect rect = impl_->printer.pageLayout().paintRectPixels(impl_->printer.resolution());
  return Size{rect.width(), rect.height()};
}

Size Printer::PrintableSizeMillimetres() const {
  const QRectF rect = impl_->printer.pageLayout().paintRect(QPageLayout::Millimeter);
  return Size{qRound(rect.width()), qRound(rect.height())};
}

Size Printer::Resolution() const {
  return Size{impl_->printer.logicalDpiX(), impl_->printer.logicalDpiY()};
}

bool Printer::RunSetupDialog(Form* parent) {
  std::unique_ptr<Form> form = NewForm(parent, "Print Setup");
  form->SetBorderStyle(BorderStyle::kDialog);
  form->SetClientSize(372, 146);
  Label* printer_label = NewLabel(*form, "Printer:");
  printer_label->SetPosition(12, 15);
  ComboBox* printers = NewComboBox(*form, false);
  printers->SetName("PrinterList");
  printers->SetBounds(96, 12, 264, 21);
  for (const std::string& name : Printers()) printers->Add(name);
  printers->SetCurrentIndex(PrinterIndex());
  Label* paper_label = NewLabel(*form, "Paper size:");
  paper_label->SetPosition(12, 47);
  ComboBox* papers = NewComboBox(*form, false);
  papers->SetName("PaperList");
  papers->SetBounds(96, 44, 264, 21);
  const Size paper = PaperSize();
  for (const PaperChoice& choice : kPapers) {
    const int item = papers->Add(choice.name);
    if (choice.millimetres == paper) papers->SetCurrentIndex(item);
  }
  GroupBox* orientation = NewGroupBox(*form, "Orientation");
  orientation->SetBounds(12, 72, 168, 62);
  RadioButton* portrait = NewRadioButton(*orientation, "P&ortrait");
  portrait->SetName("PortraitButton");
  portrait->SetBounds(10, 18, 150, 17);
  RadioButton* landscape = NewRadioButton(*orientation, "&Landscape");
  landscape->SetName("LandscapeButton");
  landscape->SetBounds(10, 38, 150, 17);
  (Orientation() == PageOrientation::kLandscape ? landscape : portrait)->SetChecked(true);
  Button* ok = NewButton(*form, "OK");
  ok->SetBounds(204, 111, 75, 23);
  ok->SetModalResultOnClick(kModalOk);
  form->SetDefaultButton(ok);
  Button* cancel = NewButton(*form, "Cancel");
  cancel->SetBounds(285, 111, 75, 23);
  cancel->SetModalResultOnClick(kModalCancel);
  form->SetCancelButton(cancel);
  form->CenterOver(parent);
  // Cancel returns before any setter runs, so the printer keeps its settings. The controls are
  // read below while the form still exists.
  if (form->ShowModal() != kModalOk) return false;
  SetPrinterIndex(printers->CurrentIndex());
  const int chosen_paper = papers->CurrentIndex();
  // A negative index means that no listed paper is selected, and the current size is kept.
  if (chosen_paper >= 0) SetPaperSize(kPapers[static_cast<size_t>(chosen_paper)].millimetres);
  SetOrientation(landscape->Checked() ? PageOrientation::kLandscape : PageOrientation::kPortrait);
  return true;
}

Printer& AppPrinter() {
  if (!app_printer) app_printer = std::make_unique<Printer>();
  return *app_printer;
}

// References obtained from AppPrinter dangle after this, and a running job is aborted by the
// destructor.
void FreeAppPrinter() { app_printer.reset(); }

}  // namespace pelorin::gui
