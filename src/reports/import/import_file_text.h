#pragma once

// Reading a file to import as UTF-8 text: the file is opened for reading while others may read
// it, refused beyond a size limit, and decoded: UTF-8 (a byte-order mark is dropped), UTF-16
// with its byte-order mark, and otherwise, when the bytes are no valid UTF-8, the single-byte
// Windows ANSI text (code page 1252) that older exports were written in.

#include <cstdint>
#include <string>
#include <string_view>

namespace pelorin {

enum class TImportEncoding : uint8_t { kUtf8, kUtf8Bom, kUtf16Le, kUtf16Be, kAnsi };

inline constexpr int64_t kMaxImportFileSize = 32 * 1024 * 1024;
inline constexpr const char* kImportFileTooLarge =
    "The file '%s' is larger than 32 MB and cannot be imported.";

struct TImportText {
  std::string text;  // UTF-8
  TImportEncoding encoding = TImportEncoding::kUtf8;
};

// The bytes of a file decoded as above.
TImportText DecodeImportBytes(std::string_view bytes);

// Reads and decodes the file; raises pelorin::Exception (a system error naming the file, or
// kImportFileTooLarge) when it cannot.
TImportText ReadImportFile(const std::string& file_name, int64_t max_size = kMaxImportFileSize);

}  // namespace pelorin
