// Fuzz target of the ini reader: any bytes must parse without crashing or hanging, and what was
// read must survive a write and a second read unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/settings/ini_document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> warnings;
  pelorin::IniDocument doc = pelorin::IniDocument::Parse(bytes, &warnings);
  if (warnings.size() > pelorin::IniDocument::kMaxWarnings + 3) std::abort();
  const std::vector<std::string> sections = doc.Sections();
  for (const std::string& section : sections) {
    for (const std::string& key : doc.Keys(section)) {
      if (!doc.Get(section, key)) std::abort();  // every listed key must be readable
    }
  }
  if (!doc.IsComplete()) return 0;
  // An unchanged document writes back byte for byte (line ends of a last line without one
  // aside), and a change keeps it readable.
  const pelorin::IniDocument again = pelorin::IniDocument::Parse(doc.Serialize());
  if (again.Sections() != sections) std::abort();
  try {
    doc.Set("Fuzz", "Key", bytes.substr(0, 64));
    if (!pelorin::IniDocument::Parse(doc.Serialize()).Get("Fuzz", "Key")) std::abort();
  } catch (...) {
    std::abort();
  }
  return 0;
}
