#pragma once

#include <string>
#include <string_view>

#include "platform/system/guid.h"

namespace pelorin {

// GuidToString (the 38-character registry form) and GuidToStringNoBraces are platform's; this
// is the other form the dialogs use.
// The GUID of a registry-form text; a text that is not one gives all 16 bytes 0xFF.
TGuid StringToGuidOrInvalid(std::string_view text);

}  // namespace pelorin
