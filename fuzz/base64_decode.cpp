// Feeds arbitrary text to the base64 decoder and checks it against a plain reference decoder
// written from the decoding rules: group by group, stray characters keep their slot's value.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "crypto/base64.h"

namespace {

std::string ReferenceDecode(std::string_view text) {
  static const std::string alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  unsigned slots[4] = {0, 0, 0, 0};
  std::string out;
  for (size_t g = 0; g + 4 <= text.size(); g += 4) {
    for (size_t k = 0; k < 4; ++k) {
      const char c = text[g + k];
      const size_t pos = alphabet.find(c);
      if (c == '=') {
        slots[k] = 255;
      } else if (c != '\0' && pos != std::string::npos) {
        slots[k] = static_cast<unsigned>(pos);
      }
    }
    out.push_back(static_cast<char>(((slots[0] << 2) | (slots[1] >> 4)) & 0xFF));
    if (slots[2] != 255) {
      out.push_back(static_cast<char>(((slots[1] << 4) | (slots[2] >> 2)) & 0xFF));
      if (slots[3] != 255) {
        out.push_back(static_cast<char>(((slots[2] << 6) | slots[3]) & 0xFF));
      }
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string decoded = pelorin::Base64DecodeString(text);
  if (decoded != ReferenceDecode(text)) {
    std::abort();
  }
  // Whatever was decoded encodes and decodes back to itself.
  if (pelorin::Base64DecodeString(pelorin::Base64EncodeString(decoded)) != decoded) {
    std::abort();
  }
  return 0;
}
