/*
 * Provides fallbacks for absent editors: Missing throws an error naming the operation, while the
 * icon lookup quietly yields an empty image.
 */
#include "gui/services/editor_services.h"

#include <string>

#include "crypto/exception.h"

namespace pelorin::gui {

void EditorServices::Missing(const char* operation) {
  throw Exception(std::string("This function is not available: ") + operation + ".");
}

Image EditorServices::CustomIconImage(const std::string& /*block*/) const { return Image(); }

}  // namespace pelorin::gui
