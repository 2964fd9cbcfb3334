// The browsers' registration files and the installed extension's overlay script, as the
// browser integration edits and reads them: any bytes, no crash, no hang.
#include <cstddef>
#include <cstdint>
#include <string>

#include "integration/browsers/loader_mark.h"
#include "integration/browsers/registration_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  using namespace pelorin::browsers;
  static_cast<void>(LoaderPathIn(input));
  std::string text = input;
  static_cast<void>(RemoveLineContaining(text, kInstalledChromeLine));
  static_cast<void>(RemoveLineContaining(text, kPackageLine));
  static_cast<void>(RemoveElement(text, kDescriptionStart));
  static_cast<void>(RemoveLineContaining(text, kOverlayLine));
  static_cast<void>(WithRegistrationLine(text, kInstalledChromeLine));
  if (size > 0) static_cast<void>(DeleteLineAt(text, data[0] % (size + 1)));
  return 0;
}
