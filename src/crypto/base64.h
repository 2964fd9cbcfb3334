#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pelorin {

// Standard base64 (RFC 4648 alphabet, "=" padding, no line breaks).
// Writes (size + 2) / 3 * 4 characters to output and returns that count.
size_t Base64Encode(const void* input, char* output, size_t size);
std::string Base64EncodeString(std::string_view s);

// Lenient decoding that never fails: only whole groups of four characters count, a character
// outside the alphabet keeps the value its position had in the previous group, and an "=" ends
// only its own group. Returns the number of bytes written (at most size / 4 * 3).
size_t Base64Decode(const char* input, void* output, size_t size);
std::string Base64DecodeString(std::string_view s);

}  // namespace pelorin
