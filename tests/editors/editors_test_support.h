#pragma once

#include "support/offscreen_test.h"

namespace pelorin::testing {

using DialogTest = OffscreenTest;

}  // namespace pelorin::testing
