// The web form's reader over arbitrary bytes, as a browser process may put them into the shared
// form-data block: it must end in its read error or in a form, never crash, hang or allocate for
// inputs the bytes cannot hold. A form it reads writes back to bytes it reads the same again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "crypto/exception.h"
#include "integration/forms/form_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pelorin::TFormData form;
  try {
    form.LoadFromString(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const pelorin::Exception&) {
    return 0;
  }
  const std::string written = form.SaveToString();
  pelorin::TFormData again;
  again.LoadFromString(written);
  if (again.SaveToString() != written) std::abort();
  return 0;
}
