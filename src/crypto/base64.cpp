/*
 * Converts between bytes and base64 text, using one alphabet string and a decode table computed
 * from it at compile time. The pointer functions write into a buffer the caller has sized. The
 * string functions allocate the largest result the input can give and let the pointer functions
 * fill it.
 */
#include "crypto/base64.h"

#include <array>
#include <cstdint>

namespace pelorin {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Slot value of each character; kKeep marks a character that leaves its slot unchanged.
constexpr int kKeep = -1;

constexpr std::array<int, 256> MakeDecodeTable() {
  std::array<int, 256> table{};
  for (int& v : table) v = kKeep;
  for (int i = 0; i < 64; ++i) table[static_cast<uint8_t>(kAlphabet[i])] = i;
  // 255 lies outside the values 0 to 63 of real characters yet fits a uint8_t slot, so the decoder
  // can tell padding from data.
  table[static_cast<uint8_t>('=')] = 255;
  return table;
}

constexpr std::array<int, 256> kDecode = MakeDecodeTable();

}  // namespace

size_t Base64Encode(const void* input, char* output, size_t size) {
  const auto* in = static_cast<const uint8_t*>(input);
  size_t out = 0;
  size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    // Three bytes make 24 bits, cut into four 6-bit indexes: "Man" is 0x4D616E, giving 19, 22, 5,
    // 46 and so "TWFu".
    const uint32_t v = (uint32_t{in[i]} << 16) | (uint32_t{in[i + 1]} << 8) | in[i + 2];
    output[out++] = kAlphabet[(v >> 18) & 63];
    output[out++] = kAlphabet[(v >> 12) & 63];
    output[out++] = kAlphabet[(v >> 6) & 63];
    output[out++] = kAlphabet[v & 63];
  }
  const size_t rest = size - i;
  // A single last byte fills one character and two bits of the next, so "M" becomes "TQ==".
  if (rest == 1) {
    const uint32_t v = uint32_t{in[i]} << 16;
    output[out++] = kAlphabet[(v >> 18) & 63];
    output[out++] = kAlphabet[(v >> 12) & 63];
    output[out++] = '=';
    output[out++] = '=';
  } else if (rest == 2) {
    const uint32_t v = (uint32_t{in[i]} << 16) | (uint32_t{in[i + 1]} << 8);
    output[out++] = kAlphabet[(v >> 18) & 63];
    output[out++] = kAlphabet[(v >> 12) & 63];
    output[out++] = kAlphabet[(v >> 6) & 63];
    output[out++] = '=';
  }
  return out;
}

std::string Base64EncodeString(std::string_view s) {
  std::string result((s.size() + 2) / 3 * 4, '\0');
  Base64Encode(s.data(), result.data(), s.size());
  return result;
}

size_t Base64Decode(const char* input, void* output, size_t size) {
  auto* out = static_cast<uint8_t*>(output);
  // Slots start at zero: a stray character in the first group has no earlier value to keep.
  std::array<uint8_t, 4> slot{};
  size_t written = 0;
  for (size_t group = 0; group < size / 4; ++group) {
    for (size_t k = 0; k < 4; ++k) {
      const int v = kDecode[static_cast<uint8_t>(input[group * 4 + k])];
      if (v != kKeep) slot[k] = static_cast<uint8_t>(v);
    }
    out[written++] = static_cast<uint8_t>((slot[0] << 2) | (slot[1] >> 4));
    // Padding in the third place ends the group after one byte, whatever the fourth character is.
    if (slot[2] != 255) {
      out[written++] = static_cast<uint8_t>((slot[1] << 4) | (slot[2] >> 2));
      if (slot[3] != 255) {
        out[written++] = static_cast<uint8_t>((slot[2] << 6) | slot[3]);
      }
    }
  }
  return written;
}

std::string Base64DecodeString(std::string_view s) {
  // This is the upper bound, trimmed to the real count afterwards: "TQ==" reserves three bytes and
  // keeps one.
  std::string result(s.size() / 4 * 3, '\0');
  result.resize(Base64Decode(s.data(), result.data(), s.size()));
  return result;
}

}  // namespace pelorin
