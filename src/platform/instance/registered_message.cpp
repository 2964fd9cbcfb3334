/*
 * Folds ASCII capitals, hashes byte by byte and maps the result into 0xC000 to 0xFFFF, keeping 0
 * for failure.
 */
#include "platform/instance/registered_message.h"

namespace pelorin {

uint32_t RegisteredMessageNumber(std::string_view name) {
  if (name.empty()) return 0;
  uint32_t hash = 2166136261u;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    hash = (hash ^ byte) * 16777619u;
  }
  return 0xC000u + hash % 0x4000u;
}

}  // namespace pelorin
