#include "reports/report_services_impl.h"

#include "gui/canvas.h"
#include "gui/image_canvas.h"
#include "gui/services/service_registry.h"
#include "gui/services/shell_services.h"
#include "reports/engine/text_wrap.h"
#include "reports/export/export_dialog.h"
#include "reports/import/import_dialog.h"
#include "reports/print/print_dialog.h"
#include "reports/print/print_driver.h"

namespace pelorin {

bool ReportServicesImpl::PrintingAvailable() const { return true; }

// ---- Import of text files ----
std::unique_ptr<gui::DataExchangeDialog> ReportServicesImpl::ShowImportDialog(gui::Form* parent) {
  return pelorin::ShowImportDialog(parent);
}

bool ReportServicesImpl::SelectImportFile(gui::DataExchangeDialog& import_dialog) {
  return pelorin::SelectImportFile(static_cast<TImportDialog&>(import_dialog));
}
// ---- end of the import ----

// ---- Report engine ----

int32_t ReportServicesImpl::DrawWrappedText(const gui::FontSpec& font, std::string_view text,
                                            gui::Rect& rect, unsigned flags) {
  // Measured at the screen's resolution, the one that bands are laid out in.
  gui::ImageCanvas measuring(1, 1);
  gui::Canvas& canvas = measuring.GetCanvas();
  canvas.SetFont(font);
  return reports::DrawWrappedText(canvas, text, rect, flags | reports::kDtCalcRect);
}

// ---- end of the report engine ----

// ---- Export to CSV and text ----
std::unique_ptr<gui::DataExchangeDialog> ReportServicesImpl::ShowExportDialog(gui::Form* parent) {
  gui::RecordListState source;
  if (gui::ShellServices* shell = gui::Services().shell) source = shell->CurrentRecordList();
  return pelorin::ShowExportDialog(parent, std::move(source));
}
// ---- end of the export ----

// ---- Print dialog and print driver ----

namespace {
// Every print dialog of the program is made here.
TPrintDialog& OwnDialog(gui::PrintDialog& dialog) { return static_cast<TPrintDialog&>(dialog); }
}  // namespace

std::unique_ptr<gui::PrintDialog> ReportServicesImpl::ShowPrintDialog(gui::Form* parent) {
  return pelorin::ShowPrintDialog(parent);
}

void ReportServicesImpl::LoadPrintTemplates(gui::PrintDialog& dialog,
                                            const std::string& templates_folder) {
  pelorin::LoadPrintTemplates(OwnDialog(dialog), templates_folder);
}

void ReportServicesImpl::PrintReport(gui::PrintDialog& dialog, bool preview) {
  (void)pelorin::PrintReport(OwnDialog(dialog), preview);
}

void ReportServicesImpl::LayoutReportColumns(gui::PrintDialog& dialog,
                                             const TzqColumnsList& columns, bool space_before) {
  pelorin::LayoutReportColumns(OwnDialog(dialog), columns, space_before);
}

void ReportServicesImpl::PrintFolderHeader(gui::PrintDialog& dialog, TPwdItem& item) {
  pelorin::PrintFolderHeader(OwnDialog(dialog), item);
}

// ---- end of the print dialog ----

}  // namespace pelorin
