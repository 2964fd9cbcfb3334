// The shared form-data block's operation of the integration services.
#include "integration/forms/shared_form_data.h"
#include "integration/integration_services_impl.h"

namespace pelorin {

void IntegrationServicesImpl::DiscardFormRequest() { ReadFormDataFromSharedMemory(nullptr); }

}  // namespace pelorin
