#pragma once

#include "support/offscreen_test.h"

namespace pelorin::testing {

using GuiTest = OffscreenTest;

}  // namespace pelorin::testing
