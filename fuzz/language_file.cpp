// Feeds arbitrary bytes to the language-pack reader: it must refuse them with its own error or
// return a pack that reads back the same after writing it out again.
#include "gui/languages/language_file.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "gui/languages/language_errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  pelorin::LanguagePack pack;
  try {
    pack = pelorin::ParseLanguagePack(bytes);
  } catch (const pelorin::ELUInvalidResLibrary&) {
    return 0;
  }
  if (pack.strings.size() > pelorin::kMaxLanguageTexts) {
    std::abort();
  }
  const pelorin::LanguagePack again =
      pelorin::ParseLanguagePack(pelorin::SerializeLanguagePack(pack));
  if (again.strings != pack.strings || again.record.value != pack.record.value ||
      again.record.lang_id != pack.record.lang_id || again.record.name != pack.record.name ||
      again.record.wide_name != pack.record.wide_name || again.record.extra != pack.record.extra) {
    std::abort();
  }
  return 0;
}
