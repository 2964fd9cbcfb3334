#pragma once

#include <memory>

#include "gui/services/integration_services.h"

namespace pelorin::hooks {

// A view of "Kestrix-Hooks-SharedData" (306 bytes: the hook library's own 293 bytes, the
// activation counter, the two request words and the handed-over hook state; offsets in
// gui::IntegrationServices). Without `create` nullptr when the hook library has not made it;
// with `create` a missing block is made zero-filled. nullptr also when it cannot be made or
// mapped (errno set).
std::unique_ptr<gui::IntegrationServices::HookSharedData> OpenHookSharedData(bool create);

}  // namespace pelorin::hooks
