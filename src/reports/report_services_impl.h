#pragma once

#include "gui/services/report_services.h"

namespace pelorin {

// The reports' side of the service the shell and the editors call: printing, export and import
// as far as they exist here; every other operation keeps the base's missing-service answer.
class ReportServicesImpl : public gui::ReportServices {
 public:
  // Printing through report templates is offered once the "Print" dialog exists here.
  bool PrintingAvailable() const override;

  // ---- Export to CSV and text ----
  // "Export records to file" for the main window's current database and record list.
  std::unique_ptr<gui::DataExchangeDialog> ShowExportDialog(gui::Form* parent) override;
  // ---- end of the export ----
};

}  // namespace pelorin
