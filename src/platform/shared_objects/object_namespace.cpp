/*
 * Puts a namespace from the environment in front of a name; the variable is read anew on each
 * call.
 */
#include "platform/shared_objects/object_namespace.h"

#include <stdlib.h>

namespace pelorin {

std::string NamespacedName(std::string_view name) {
  const char* space = ::getenv("PELORIN_OBJECT_NAMESPACE");
  if (space == nullptr || space[0] == '\0' ||
      std::string_view(space).find('/') != std::string_view::npos) {
    return std::string(name);
  }
  return std::string(space) + "-" + std::string(name);
}

}  // namespace pelorin
