#pragma once

#include <cstdint>
#include <string_view>

namespace pelorin {

// The number of a registered window message (as RegisterWindowMessage gives it), the same in
// every process of this system for the same name: 0xC000 plus a stable hash (FNV-1a over the
// name's ASCII letters folded to lower case, as registered names compare ignoring case) taken
// modulo 0x4000. No table is kept, so two processes need not agree on anything beforehand.
// Different names may share a number (one pair in 16,384); the names this program registers
// are checked not to. 0 for an empty name (registration fails).
uint32_t RegisteredMessageNumber(std::string_view name);

}  // namespace pelorin
