// The icon reader of "Custom images" over arbitrary bytes: it must end in its error or in a
// picture, never crash, hang or allocate beyond the sizes it checks.
#include "editors/images/icon_file.h"

#include <cstddef>
#include <cstdint>
#include <span>

#include "crypto/exception.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (const int32_t bits : {32, 24}) {
    try {
      const pelorin::TIconPicture picture =
          pelorin::ReadIconData(std::span<const uint8_t>(data, size), bits, "fuzz.ico");
      (void)pelorin::EncodeIconFile(picture);
    } catch (const pelorin::Exception&) {
    }
  }
  return 0;
}
