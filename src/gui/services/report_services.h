#pragma once

// What the other folders call of printing through report templates, export and import of text
// files, as the main window calls them. Operations are added here as their callers are built; each
// has a body that says the service is missing, so a fake needs to override only what its test uses.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "gui/drawing/color.h"
#include "gui/drawing/font_description.h"
#include "gui/drawing/geometry.h"
#include "gui/services/service_registry.h"

// ---- Printing records through report templates ----

namespace pelorin {
class TPwdItem;
class TzqColListCollection;
class TzqColumnsList;
}  // namespace pelorin

namespace pelorin::gui {

class CheckBox;
class Control;
class Form;

// Report types of a template.
inline constexpr uint8_t kReportTypeList = 0;  // one row per record; any other value: a card

// Alignment of a band on the page (TReport::AddBand).
inline constexpr uint8_t kBandAtLeft = 0;
inline constexpr uint8_t kBandCentred = 1;
inline constexpr uint8_t kBandAtRight = 2;
inline constexpr uint8_t kBandFullWidth = 3;  // at the left margin, stretched to the right one

// Value cells of a band carry this plus the id of the field (or column) they show.
inline constexpr intptr_t kValueCellTagBase = 100;

// DrawWrappedText flags: only measure (the rectangle's bottom is set, nothing is drawn), and
// break lines at words.
inline constexpr unsigned kDrawCalcRect = 0x400;
inline constexpr unsigned kDrawWordBreak = 0x10;

// The background of every other row or field of a report with alternating colours, and of the
// others.
inline constexpr Color kReportAlternateGrey = Rgb(232, 232, 232);
inline constexpr Color kReportWhite = Rgb(255, 255, 255);

// A report template as the callers of printing read it.
class TReportTemplate {
 public:
  virtual ~TReportTemplate() = default;
  // kReportTypeList, or any other value for a card per record.
  uint8_t ReportType = kReportTypeList;
  bool AlternateColors = true;
  // One column set per folder structure; owned by the template.
  virtual TzqColListCollection& Columns() = 0;
};

// A paged report being built: bands are painted one below the other.
class TReport {
 public:
  virtual ~TReport() = default;
  // Paints the band (a laid-out control with its child cells) at the current position with one
  // of the kBand... alignments, starting a new page first when it does not fit, and moves the
  // position below it.
  virtual void AddBand(Control& band, uint8_t alignment) = 0;
  // Starts a new page; the position goes to the top margin.
  virtual void NewPage() = 0;
};

// The hidden form of one print run whose controls are the bands that are printed.
class ReportForm {
 public:
  virtual ~ReportForm() = default;
  virtual TReport& Report() = 0;
  // One record (a list row or a card): LayoutReportColumns gives it its cells, the record walker
  // fills them, sizes them and adds the band.
  virtual Control& BodyBand() = 0;
};

// The "Print" dialog, built and not shown. The caller sets the options and the two callbacks,
// loads the templates, then runs the form modally or calls PrintReport at once, and frees the
// object afterwards.
class PrintDialog {
 public:
  virtual ~PrintDialog() = default;
  virtual Form& DialogForm() = 0;
  // "Print selected records only", "Print current folder only", "Print each record on new page".
  virtual CheckBox& SelectedOnlyCheck() = 0;
  virtual CheckBox& CurrentFolderOnlyCheck() = 0;
  virtual CheckBox& NewPageCheck() = 0;
  // The template chosen in the list, or none.
  virtual TReportTemplate* Template() = 0;
  // The template that every template of the list is made from: a caller may give it column
  // sets before LoadPrintTemplates.
  virtual TReportTemplate& TemplatePrototype() = 0;

  // The record walker: called once per build of the report, after the title band.
  std::function<void(PrintDialog&, ReportForm&)> OnPrintRecords;
  // Asked once before the pages go to the printer (not for a preview), with `go_on` true;
  // leaving it false prints nothing.
  std::function<void(bool& go_on)> OnBeforePrint;

  // ---- What the report template editor's preview uses ----
  // Whether the dialog has a printer (its printer "Setup..." button is enabled).
  virtual bool HasPrinter() { return false; }
  // Makes the template the chosen one for a print or preview; none clears the choice.
  virtual void SetTemplate(TReportTemplate* /*report_template*/) {}
  // The printer's paper orientation: 0 portrait, 1 landscape.
  virtual void SetPrinterOrientation(uint8_t /*orientation*/) {}
  // ---- end of the template editor's preview ----
};

// ---- end of the printing block ----

// ---- Export and import of text files ----
// A dialog of the data exchange, built hidden: the caller runs its form modally and frees it.
class DataExchangeDialog {
 public:
  virtual ~DataExchangeDialog() = default;
  virtual Form& DialogForm() = 0;
};
// ---- end of export and import ----

class ReportServices {
 public:
  virtual ~ReportServices() = default;

  // ---- Export and import of text files ----
  // "Export records to file": its OK writes the file.
  virtual std::unique_ptr<DataExchangeDialog> ShowExportDialog(Form* /*parent*/) {
    RaiseServiceMissing("ShowExportDialog");
  }
  // "Import options": its OK imports into the current folder.
  virtual std::unique_ptr<DataExchangeDialog> ShowImportDialog(Form* /*parent*/) {
    RaiseServiceMissing("ShowImportDialog");
  }
  // Asks for the file to import and reads it into the import dialog; false when no file was
  // chosen (the dialog is then not shown).
  virtual bool SelectImportFile(DataExchangeDialog& /*import_dialog*/) {
    RaiseServiceMissing("SelectImportFile");
  }
  // ---- end of export and import ----

  // ---- Printing records through report templates ----

  // Whether the operations below are offered: the commands that print stay disabled otherwise.
  virtual bool PrintingAvailable() const { return true; }
  // Builds the "Print" dialog over `parent` without showing it.
  virtual std::unique_ptr<PrintDialog> ShowPrintDialog(Form* parent);
  // Loads the report templates of the folder into the dialog and chooses the one last used
  // there (an empty folder only refills the list).
  virtual void LoadPrintTemplates(PrintDialog& dialog, const std::string& templates_folder);
  // Says "There are no printers installed." or "There are no report templates." when either is
  // missing; otherwise builds the report from the chosen template, adds its title band, calls
  // the dialog's record walker and shows the result in a preview or prints it.
  virtual void PrintReport(PrintDialog& dialog, bool preview);
  // Lays the body band (and for a list the column header, which is added to the report at
  // once, lower by a gap with `space_before`) out for a column set: value cells tagged
  // kValueCellTagBase + id; in a card each caption cell stands just before its value cell.
  virtual void LayoutReportColumns(PrintDialog& dialog, const TzqColumnsList& columns,
                                   bool space_before);
  // Adds a band with the item's folder path and ":" when the path is not empty.
  virtual void PrintFolderHeader(PrintDialog& dialog, TPwdItem& item);
  // Measures `text` in `font` wrapped to the rectangle's width (with kDrawCalcRect): sets the
  // rectangle's bottom and returns the height.
  virtual int32_t DrawWrappedText(const FontSpec& font, std::string_view text, Rect& rect,
                                  unsigned flags);

  // ---- end of the printing operations ----
};

// The registered reports, or an object whose every operation raises the missing-service error
// while none is registered. Reports print and show windows: only the GUI thread may use them.
ReportServices& RegisteredReports();

}  // namespace pelorin::gui
