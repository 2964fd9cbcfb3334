/*
 * Gives callers a plain GUID where StringToGuid gives an optional.
 */
#include "gui/text/guid_text.h"

namespace pelorin {

TGuid StringToGuidOrInvalid(std::string_view text) {
  if (std::optional<TGuid> guid = StringToGuid(text)) {
    return *guid;
  }
  TGuid invalid;
  invalid.bytes.fill(0xFF);
  return invalid;
}

}  // namespace pelorin
