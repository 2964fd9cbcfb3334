#include "reports/report_services_impl.h"

namespace pelorin {

bool ReportServicesImpl::PrintingAvailable() const { return false; }

}  // namespace pelorin
