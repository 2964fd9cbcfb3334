#include "reports/report_services_impl.h"

#include "gui/services/service_registry.h"
#include "gui/services/shell_services.h"
#include "reports/export/export_dialog.h"

namespace pelorin {

bool ReportServicesImpl::PrintingAvailable() const { return false; }

// ---- Export to CSV and text ----
std::unique_ptr<gui::DataExchangeDialog> ReportServicesImpl::ShowExportDialog(gui::Form* parent) {
  gui::RecordListState source;
  if (gui::ShellServices* shell = gui::Services().shell) source = shell->CurrentRecordList();
  return pelorin::ShowExportDialog(parent, std::move(source));
}
// ---- end of the export ----

}  // namespace pelorin
