// Fuzz target of the registry file reader: any bytes must parse without crashing or hanging,
// and what was read must come back the same after a write and a second read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/settings/registry_document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> warnings;
  const pelorin::RegistryDocument doc = pelorin::RegistryDocument::Parse(bytes, &warnings);
  if (warnings.size() > pelorin::RegistryDocument::kMaxWarnings + 2) std::abort();
  const std::string text = doc.Serialize();
  std::vector<std::string> again_warnings;
  const pelorin::RegistryDocument again = pelorin::RegistryDocument::Parse(text, &again_warnings);
  if (!again_warnings.empty() || again.Serialize() != text) std::abort();
  for (const std::string& key : doc.SubkeyNames("")) {
    if (!again.KeyExists(key)) std::abort();
  }
  return 0;
}
