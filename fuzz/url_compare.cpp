// The comparison of web addresses over arbitrary text, as the browser side sends page addresses:
// two addresses separated by the first NUL byte. The level stays within 0 to 145, does not depend
// on the order of the two, and an address is always the same page as itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "integration/matcher/compare_urls.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find('\0');
  const std::string_view first = input.substr(0, split);
  const std::string_view second = split == std::string_view::npos ? input : input.substr(split + 1);
  for (const bool strict : {false, true}) {
    const int32_t level = pelorin::CompareUrls(first, second, strict);
    if (level < 0 || level > 145) std::abort();
    if (pelorin::CompareUrls(second, first, strict) != level) std::abort();
    if (pelorin::CompareUrls(first, first, strict) < 100) std::abort();
  }
  return 0;
}
