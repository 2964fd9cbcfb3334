#include "integration/integration_services_impl.h"

// The operations are defined beside the code they call, in the subfolders of integration/.
