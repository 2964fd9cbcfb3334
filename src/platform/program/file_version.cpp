#include "platform/program/file_version.h"

#include <array>
#include <fstream>
#include <string_view>
#include <vector>

namespace pelorin {

namespace {

#ifndef PELORIN_FILE_VERSION
#define PELORIN_FILE_VERSION "0.0.0.0"
#endif

// The record of this build; kept in every program that links the version reader.
[[gnu::used]] const char kOwnVersionRecord[] = "PELORIN-FILE-VERSION:" PELORIN_FILE_VERSION;

constexpr size_t kChunk = 1 << 16;
constexpr size_t kMaxNumberDigits = 5;  // each part is 16 bits

// Four numbers of at most 16 bits joined by ".", ended by a zero byte.
bool ParseVersion(std::string_view text, std::array<uint32_t, 4>& parts) {
  size_t pos = 0;
  for (size_t i = 0; i < parts.size(); ++i) {
    uint32_t value = 0;
    size_t digits = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && digits < kMaxNumberDigits) {
      value = value * 10 + static_cast<uint32_t>(text[pos] - '0');
      ++pos;
      ++digits;
    }
    if (digits == 0 || value > 0xFFFF) return false;
    parts[i] = value;
    const char end = i + 1 < parts.size() ? '.' : '\0';
    if (pos >= text.size() || text[pos] != end) return false;
    ++pos;
  }
  return true;
}

}  // namespace

bool GetFileVersion(const std::string& file_name, uint32_t& most_significant,
                    uint32_t& least_significant) {
  most_significant = 0;
  least_significant = 0;
  std::ifstream in(file_name, std::ios::binary);
  if (!in) return false;
  const std::string_view marker(kFileVersionMarker);
  // A window that keeps the end of the previous chunk, so that a record across two chunks is
  // found too.
  constexpr size_t kKeep = sizeof(kFileVersionMarker) + 4 * (kMaxNumberDigits + 1);
  std::vector<char> buffer;
  buffer.reserve(kChunk + kKeep);
  std::vector<char> chunk(kChunk);
  while (in) {
    in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    const auto got = static_cast<size_t>(in.gcount());
    if (got == 0) break;
    buffer.insert(buffer.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
    const std::string_view data(buffer.data(), buffer.size());
    for (size_t at = data.find(marker); at != std::string_view::npos;
         at = data.find(marker, at + 1)) {
      std::array<uint32_t, 4> parts{};
      if (ParseVersion(data.substr(at + marker.size()), parts)) {
        most_significant = parts[0] << 16 | parts[1];
        least_significant = parts[2] << 16 | parts[3];
        return true;
      }
    }
    if (buffer.size() > kKeep) {
      buffer.erase(buffer.begin(), buffer.end() - static_cast<std::ptrdiff_t>(kKeep));
    }
  }
  return false;
}

}  // namespace pelorin
