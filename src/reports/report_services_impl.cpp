#include "reports/report_services_impl.h"

#include "gui/canvas.h"
#include "gui/image_canvas.h"
#include "gui/services/service_registry.h"
#include "gui/services/shell_services.h"
#include "reports/engine/text_wrap.h"
#include "reports/export/export_dialog.h"
#include "reports/import/import_dialog.h"

namespace pelorin {

bool ReportServicesImpl::PrintingAvailable() const { return false; }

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

}  // namespace pelorin
