#pragma once

#include "shell/properties/apply_database_properties.h"

namespace pelorin::gui {
class DatabasePropertiesView;
}

namespace pelorin::shell {

struct PropertiesView {
  bool had_password = false;
  bool read_only = false;
};

// Fills the dialog from the database and sets its read-only view (a read-only database, or a
// session without right "A").
PropertiesView FillPropertiesDialog(gui::DatabasePropertiesView& view, TPwdBase& db, int page);
// What the dialog holds after OK.
DatabasePropertiesChoice ReadPropertiesChoice(gui::DatabasePropertiesView& view);

}  // namespace pelorin::shell
