/*
 * Gives the printing operations bodies that raise the missing-service error, and lets callers
 * reach reports through RegisteredReports(), which falls back to a plain ReportServices, so an
 * absent service shows as an exception and not as a null pointer.
 */
#include "gui/services/report_services.h"

#include "gui/services/service_registry.h"

namespace pelorin::gui {

std::unique_ptr<PrintDialog> ReportServices::ShowPrintDialog(Form* /*parent*/) {
  RaiseServiceMissing("ShowPrintDialog");
}

void ReportServices::LoadPrintTemplates(PrintDialog& /*dialog*/,
                                        const std::string& /*templates_folder*/) {
  RaiseServiceMissing("LoadPrintTemplates");
}

void ReportServices::PrintReport(PrintDialog& /*dialog*/, bool /*preview*/) {
  RaiseServiceMissing("PrintReport");
}

void ReportServices::LayoutReportColumns(PrintDialog& /*dialog*/, const TzqColumnsList& /*columns*/,
                                         bool /*space_before*/) {
  RaiseServiceMissing("LayoutReportColumns");
}

void ReportServices::PrintFolderHeader(PrintDialog& /*dialog*/, TPwdItem& /*item*/) {
  RaiseServiceMissing("PrintFolderHeader");
}

int32_t ReportServices::DrawWrappedText(const FontSpec& /*font*/, std::string_view /*text*/,
                                        Rect& /*rect*/, unsigned /*flags*/) {
  RaiseServiceMissing("DrawWrappedText");
}

ReportServices& RegisteredReports() {
  static ReportServices missing;
  // Read anew on each call, so a slot changed by ServiceSlot takes effect at the next call; a
  // reference kept from before still names the earlier object.
  ReportServices* registered = Services().reports;
  return registered != nullptr ? *registered : missing;
}

}  // namespace pelorin::gui
