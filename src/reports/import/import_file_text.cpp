/*
 * Turns the bytes of a file into UTF-8 text and reports which encoding they were in.
 * ReadImportFile fills one buffer under a size limit and hands it to DecodeImportBytes, which
 * looks for a byte-order mark, then tests for plain UTF-8, and takes the single-byte table last.
 * The UTF-16 and single-byte paths both build a UTF-16 string first and share its conversion to
 * UTF-8.
 */
#include "reports/import/import_file_text.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "crypto/exception.h"
#include "platform/files/file_share.h"
#include "platform/system/system_error.h"
#include "platform/text_time/text.h"

namespace pelorin {

namespace {

// Code page 1252 from 0x80 to 0x9F; the bytes it leaves undefined map to the C1 controls, as
// the platform's conversion does. Every other byte is the code point of its value.
constexpr std::array<char16_t, 32> kAnsiHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

std::string AnsiToUtf8(std::string_view bytes) {
  std::u16string wide;
  wide.reserve(bytes.size());
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    wide.push_back(b >= 0x80 && b < 0xA0 ? kAnsiHigh[b - 0x80] : static_cast<char16_t>(b));
  }
  return Utf16ToUtf8(wide);
}

std::string Utf16ToUtf8Text(std::string_view bytes, bool big_endian) {
  std::u16string wide;
  wide.reserve(bytes.size() / 2);
  // The test on i + 1 drops an odd last byte instead of reading past the end. In little-endian
  // order the bytes 41 00 give lo 0x41 and hi 0, so U+0041.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto lo = static_cast<unsigned char>(bytes[i + (big_endian ? 1 : 0)]);
    const auto hi = static_cast<unsigned char>(bytes[i + (big_endian ? 0 : 1)]);
    wide.push_back(static_cast<char16_t>(hi << 8 | lo));
  }
  return Utf16ToUtf8(wide);
}

bool StartsWith(std::string_view bytes, std::string_view prefix) {
  return bytes.substr(0, prefix.size()) == prefix;
}

}  // namespace

TImportText DecodeImportBytes(std::string_view bytes) {
  if (StartsWith(bytes, "\xEF\xBB\xBF")) {
    return {ToValidUtf8(bytes.substr(3)), TImportEncoding::kUtf8Bom};
  }
  if (StartsWith(bytes, "\xFF\xFE")) {
    return {Utf16ToUtf8Text(bytes.substr(2), false), TImportEncoding::kUtf16Le};
  }
  if (StartsWith(bytes, "\xFE\xFF")) {
    return {Utf16ToUtf8Text(bytes.substr(2), true), TImportEncoding::kUtf16Be};
  }
  // Pure ASCII passes this test and is reported as kUtf8. A lone byte E9 fails it and becomes
  // U+00E9 below.
  if (IsValidUtf8(bytes)) return {std::string(bytes), TImportEncoding::kUtf8};
  return {AnsiToUtf8(bytes), TImportEncoding::kAnsi};
}

TImportText ReadImportFile(const std::string& file_name, int64_t max_size) {
  SharedFile file = SharedFile::Open(file_name, FileAccess::Read, FileShare::DenyWrite);
  struct stat st {};
  if (::fstat(file.Fd(), &st) != 0) throw SystemError(file_name, errno);
  auto too_large = [&file_name] { return Exception(FormatText(kImportFileTooLarge, {file_name})); };
  if (st.st_size > max_size) throw too_large();
  std::string bytes;
  bytes.resize(static_cast<size_t>(st.st_size));
  size_t got = 0;
  // The file may grow while it is read: read on to its end, but never past the limit.
  for (;;) {
    if (got == bytes.size()) {
      // The buffer may grow to one byte over the limit, which tells a full file from one that is
      // too large. With a limit of 100, a 100-byte file gets a 101-byte buffer, reads 0 more and
      // passes; a 101st byte fills the buffer and raises here.
      if (static_cast<int64_t>(bytes.size()) >= max_size + 1) throw too_large();
      bytes.resize(std::min<size_t>(bytes.size() + 65536, static_cast<size_t>(max_size) + 1));
    }
    const size_t n = file.Read(bytes.data() + got, bytes.size() - got);
    if (n == 0) break;
    got += n;
  }
  if (static_cast<int64_t>(got) > max_size) throw too_large();
  // Cuts off the unread tail, whose zero bytes would otherwise be decoded as text.
  bytes.resize(got);
  return DecodeImportBytes(bytes);
}

}  // namespace pelorin
