#include "reports/report_services_impl.h"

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

}  // namespace pelorin
