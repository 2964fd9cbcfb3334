#pragma once

#include <memory>

#include "gui/services/editor_services.h"

namespace pelorin {

// The database properties dialog as the shell sees it (gui::DatabasePropertiesView), over the
// dialog built by ShowDatabaseProperties.
std::unique_ptr<gui::DatabasePropertiesView> NewDatabasePropertiesView(gui::Form* parent);

}  // namespace pelorin
