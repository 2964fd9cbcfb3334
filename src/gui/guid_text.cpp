/*
 * Converts GUIDs to and from text; text that does not parse gives a GUID of 0xFF bytes, not an
 * error.
 */
#include "gui/guid_text.h"

namespace pelorin {

std::string GuidToStringNoBraces(const TGuid& guid) {
  const std::string braced = GuidToString(guid);
  return braced.substr(1, braced.size() - 2);
}

TGuid StringToGuidOrInvalid(std::string_view text) {
  if (std::optional<TGuid> guid = StringToGuid(text)) {
    return *guid;
  }
  TGuid invalid;
  invalid.bytes.fill(0xFF);
  return invalid;
}

}  // namespace pelorin
