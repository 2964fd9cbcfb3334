#pragma once

#include <cstdint>
#include <string>

#include "platform/system/guid.h"

namespace pelorin {

// A new random GUID; a failure of the system's generator raises an Exception with its text.
void CreateGuidOrRaise(TGuid& guid);
// All 16 bytes are zero.
bool IsNullGuid(const TGuid& guid);
// The 16 bytes are equal.
bool SameGuid(const TGuid& a, const TGuid& b);
// The 16 raw bytes as a string.
std::string GuidToRawString(const TGuid& guid);
// The difference of the first pair of bytes that differ (as unsigned bytes, in memory order),
// or 0 for equal GUIDs.
int32_t CompareGuids(const TGuid& a, const TGuid& b);

}  // namespace pelorin
