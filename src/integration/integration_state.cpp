/*
 * Holds the run's single integration state, built on the first call.
 */
#include "integration/integration_state.h"

namespace pelorin {

IntegrationState& IntegrationRunState() {
  static IntegrationState state;
  return state;
}

}  // namespace pelorin
