#pragma once

#include <memory>
#include <optional>

#include "gui/drawing/font_description.h"
#include "gui/services/report_services.h"

namespace pelorin::gui {
class ImageCanvas;
}

namespace pelorin {
class TPrintDialog;
}

namespace pelorin {

// The reports' side of the service the shell and the editors call: printing, export and import
// as far as they exist here; every other operation keeps the base's missing-service answer.
class ReportServicesImpl : public gui::ReportServices {
 public:
  ReportServicesImpl();
  ~ReportServicesImpl() override;
  ReportServicesImpl(const ReportServicesImpl&) = delete;
  ReportServicesImpl& operator=(const ReportServicesImpl&) = delete;

  // Printing through report templates is offered once the "Print" dialog exists here.
  bool PrintingAvailable() const override;

  // ---- Import of text files ----
  std::unique_ptr<gui::DataExchangeDialog> ShowImportDialog(gui::Form* parent) override;
  bool SelectImportFile(gui::DataExchangeDialog& import_dialog) override;
  // ---- end of the import ----
  // ---- Report engine ----
  int32_t DrawWrappedText(const gui::FontSpec& font, std::string_view text, gui::Rect& rect,
                          unsigned flags) override;
  // ---- end of the report engine ----
  // ---- Export to CSV and text ----
  // "Export records to file" for the main window's current database and record list.
  std::unique_ptr<gui::DataExchangeDialog> ShowExportDialog(gui::Form* parent) override;
  // ---- end of the export ----
  // ---- Print dialog and print driver ----
  std::unique_ptr<gui::PrintDialog> ShowPrintDialog(gui::Form* parent) override;
  void LoadPrintTemplates(gui::PrintDialog& dialog, const std::string& templates_folder) override;
  void PrintReport(gui::PrintDialog& dialog, bool preview) override;
  void LayoutReportColumns(gui::PrintDialog& dialog, const TzqColumnsList& columns,
                           bool space_before) override;
  void PrintFolderHeader(gui::PrintDialog& dialog, TPwdItem& item) override;
  // ---- end of the print dialog ----

  // While it lives, DrawWrappedText measures on one surface kept from call to call and keeps
  // what it measured with the report of the dialog's print (PrintReport holds one for its
  // print).
  class MeasuringScope {
   public:
    MeasuringScope(ReportServicesImpl& services, TPrintDialog& dialog);
    ~MeasuringScope();
    MeasuringScope(const MeasuringScope&) = delete;
    MeasuringScope& operator=(const MeasuringScope&) = delete;

   private:
    ReportServicesImpl& services_;
    bool own_;
    TPrintDialog* printing_;
  };

 private:
  // Where DrawWrappedText measures while a print runs, kept from call to call: its walker
  // measures every value, mostly in one font. Made and dropped by PrintReport, so that no
  // drawing surface outlives the application.
  std::unique_ptr<gui::ImageCanvas> measuring_;
  std::optional<gui::FontSpec> measuring_font_;
  TPrintDialog* printing_ = nullptr;
};

}  // namespace pelorin
