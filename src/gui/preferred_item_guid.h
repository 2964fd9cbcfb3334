#pragma once

#include "platform/guid.h"

namespace pelorin {

// The record whose web address the user opened last from the main window or the record
// window (the null GUID when none); the form-filling wizard prefers it among its matches and
// clears it when it closes.
extern TGuid PreferredItemGuid;

}  // namespace pelorin
