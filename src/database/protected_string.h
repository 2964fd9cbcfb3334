#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/secure_buffer.h"

namespace pelorin {

// Secrets that stay in memory (database passwords, password digests, record values, change-log
// values) are kept encrypted under a key that exists only in this process: Blowfish in 8-bit
// CFB from the cipher's IV, keyed once from the kernel's random generator at the first use.
// Every operation starts again from the IV, so within one run equal clear values give equal
// protected values (callers compare protected forms directly) and a protected value has the
// length of its clear value. A protected value means nothing outside this process: it is never
// written to a file.
//
// Used from the main thread only.

// Encrypt / decrypt `size` bytes in place; nothing happens for a size of 0 or less.
void MemEncrypt(void* buffer, int32_t size);
void MemDecrypt(void* buffer, int32_t size);

// A protected copy of s; empty stays empty (and keys nothing).
std::string ProtectString(std::string_view s);
// The clear value of a protected string, in a buffer that is wiped when released.
SecureBuffer UnprotectString(std::string_view s);

// Whether the in-memory key exists (it is made by the first protect operation).
bool MemoryKeyCipherExists();
// Burns and forgets the in-memory key; the next protect operation makes a new one. Values
// protected before cannot be unprotected afterwards.
void FreeMemoryKeyCipher();

}  // namespace pelorin
