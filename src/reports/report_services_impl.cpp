/*
 * Puts printing, import and export behind one service object. Most calls pass straight on to
 * functions of the enclosing namespace; text measuring adds state of its own. PrintReport holds a
 * MeasuringScope for the length of the run, and DrawWrappedText then measures on the canvas kept
 * by that scope and uses the running report's cache of text extents once its form exists.
 */
#include "reports/report_services_impl.h"

#include "gui/drawing/canvas.h"
#include "gui/drawing/image_canvas.h"
#include "gui/services/service_registry.h"
#include "gui/services/shell_services.h"
#include "reports/engine/text_extent_cache.h"
#include "reports/engine/text_wrap.h"
#include "reports/export/export_dialog.h"
#include "reports/import/import_dialog.h"
#include "reports/print/print_dialog.h"
#include "reports/print/print_driver.h"

namespace pelorin {

namespace {
// Every print dialog of the program is made here.
TPrintDialog& OwnDialog(gui::PrintDialog& dialog) { return static_cast<TPrintDialog&>(dialog); }
}  // namespace

ReportServicesImpl::ReportServicesImpl() = default;
ReportServicesImpl::~ReportServicesImpl() = default;

bool ReportServicesImpl::PrintingAvailable() const { return true; }

// ---- Import of text files ----
std::unique_ptr<gui::DataExchangeDialog> ReportServicesImpl::ShowImportDialog(gui::Form* parent) {
  // The namespace is spelled out because the bare name would find this member first, which would
  // then call itself without end. The same holds for the other forwarding methods.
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
  if (measuring_ == nullptr) {
    // Outside a MeasuringScope a canvas for this one call serves. One pixel is enough, because
    // kDtCalcRect asks for measuring without drawing.
    gui::ImageCanvas once(1, 1);
    once.GetCanvas().SetFont(font);
    return reports::DrawWrappedText(once.GetCanvas(), text, rect, flags | reports::kDtCalcRect);
  }
  gui::Canvas& canvas = measuring_->GetCanvas();
  // The font is set only when it differs from the last one, so a run of texts in one font sets it
  // once.
  if (measuring_font_ != font) {
    canvas.SetFont(font);
    measuring_font_ = font;
  }
  // The report's cells measure the same texts again when they are painted.
  if (printing_ != nullptr && printing_->ReportForm != nullptr) {
    reports::TCachedMeasurer measurer(canvas, font, printing_->ReportForm->report.TextExtents());
    return reports::DrawWrappedText(canvas, measurer, text, rect, flags | reports::kDtCalcRect);
  }
  return reports::DrawWrappedText(canvas, text, rect, flags | reports::kDtCalcRect);
}

// ---- end of the report engine ----

// ---- Export to CSV and text ----
std::unique_ptr<gui::DataExchangeDialog> ReportServicesImpl::ShowExportDialog(gui::Form* parent) {
  // Without a shell the export dialog gets a default record list state.
  gui::RecordListState source;
  if (gui::ShellServices* shell = gui::Services().shell) source = shell->CurrentRecordList();
  return pelorin::ShowExportDialog(parent, std::move(source));
}
// ---- end of the export ----

// ---- Print dialog and print driver ----

std::unique_ptr<gui::PrintDialog> ReportServicesImpl::ShowPrintDialog(gui::Form* parent) {
  return pelorin::ShowPrintDialog(parent);
}

void ReportServicesImpl::LoadPrintTemplates(gui::PrintDialog& dialog,
                                            const std::string& templates_folder) {
  pelorin::LoadPrintTemplates(OwnDialog(dialog), templates_folder);
}

// Scopes can nest: the outermost makes and owns the canvas, while an inner one uses it and just
// replaces the dialog, which its destructor puts back.
ReportServicesImpl::MeasuringScope::MeasuringScope(ReportServicesImpl& services,
                                                   TPrintDialog& dialog)
    : services_(services), own_(services.measuring_ == nullptr), printing_(services.printing_) {
  if (own_) services_.measuring_ = std::make_unique<gui::ImageCanvas>(1, 1);
  services_.printing_ = &dialog;
}

ReportServicesImpl::MeasuringScope::~MeasuringScope() {
  services_.printing_ = printing_;
  if (!own_) return;
  services_.measuring_.reset();
  // The remembered font goes with the canvas. If kept, it could match the first font of the next
  // run, and the fresh canvas would not be given it.
  services_.measuring_font_.reset();
}

void ReportServicesImpl::PrintReport(gui::PrintDialog& dialog, bool preview) {
  const MeasuringScope measuring(*this, OwnDialog(dialog));
  (void)pelorin::PrintReport(OwnDialog(dialog), preview);
}

void ReportServicesImpl::LayoutReportColumns(gui::PrintDialog& dialog,
                                             const TzqColumnsList& columns, bool space_before) {
  // Needs a run in progress: the layout works on the dialog's ReportForm, which is null outside
  // PrintReport.
  pelorin::LayoutReportColumns(OwnDialog(dialog), columns, space_before);
}

void ReportServicesImpl::PrintFolderHeader(gui::PrintDialog& dialog, TPwdItem& item) {
  pelorin::PrintFolderHeader(OwnDialog(dialog), item);
}

// ---- end of the print dialog ----

}  // namespace pelorin
