#pragma once

#include <string>
#include <string_view>

namespace pelorin {

// `name` as this run knows a name that every process of the machine or of the user sees (a
// named shared object, the image of a process looked for): "<namespace>-<name>" with
// PELORIN_OBJECT_NAMESPACE set (tests that run side by side, each apart from the others and
// from a program the user runs), else `name` itself. A namespace with "/" is not used.
std::string NamespacedName(std::string_view name);

}  // namespace pelorin
