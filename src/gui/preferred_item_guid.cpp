#include "gui/preferred_item_guid.h"

namespace pelorin {

TGuid PreferredItemGuid{};

}  // namespace pelorin
