/*
 * Reads and writes the clear header in front of the container. ReadHeaderStart stops after the
 * version, so that the caller can check Supported() before ReadHeaderRest continues from the same
 * stream position. Writing has no such steps: it emits one fixed layout.
 */
#include "database/file/database_file.h"

#include <cstdio>
#include <cstring>

#include "crypto/exception.h"
#include "database/streams/stream.h"
#include "platform/text_time/text.h"

namespace pelorin {

TPwdBaseHeader ReadHeaderStart(TStream& stream, const std::string& fileName) {
  TPwdBaseHeader header;
  uint8_t sig[6];
  stream.ReadBuffer(sig, sizeof sig);
  if (std::memcmp(sig, kDatabaseSignature, sizeof sig) != 0) {
    // "nosig" is one byte shorter than the signature, so all six bytes are given back and five
    // read again; the stream then stands on the major version.
    stream.Seek(-6, TSeekOrigin::soCurrent);
    char nosig[5];
    stream.ReadBuffer(nosig, sizeof nosig);
    if (std::memcmp(nosig, kNoSignature, sizeof nosig) != 0) {
      throw Exception(FormatText(kInvalidDatabaseSignature, {fileName}));
    }
    header.Signed = false;
  }
  header.Major = stream.ReadValue<uint16_t>();
  if (header.Major >= version_gate::kMinor) header.Minor = stream.ReadValue<uint16_t>();
  return header;
}

void ReadHeaderRest(TStream& stream, TPwdBaseHeader& header) {
  const uint16_t full = header.FullVersion();
  // Major 220, minor 0 gives 22000: no GUID, but a counter. Major 230 gives 23000 and has both.
  if (full >= version_gate::kHeaderGuid) {
    stream.ReadBuffer(&header.Guid, sizeof header.Guid);
    header.HasGuid = true;
  }
  if (full >= version_gate::kSaveCounter) {
    header.SaveCounter = stream.ReadValue<uint32_t>();
    header.HasSaveCounter = true;
  } else {
    header.SaveCounter = 1;
  }
}

void WriteHeader(TStream& stream, const TGuid& guid, uint32_t saveCounter) {
  uint8_t header[30];
  std::memcpy(header, kDatabaseSignature, 6);
  const uint16_t major = 230;
  const uint16_t minor = 0;
  std::memcpy(header + 6, &major, 2);
  std::memcpy(header + 8, &minor, 2);
  static_assert(sizeof(TGuid) == 16);
  std::memcpy(header + 10, &guid, 16);
  std::memcpy(header + 26, &saveCounter, 4);
  stream.WriteBuffer(header, sizeof header);
}

std::string UnsupportedVersionText(uint16_t major) {
  char text[96];
  // The remainder is padded to two digits: 205 becomes "2.05", not "2.5".
  std::snprintf(text, sizeof text, kUnsupportedVersion, major / 100, major % 100);
  return text;
}

std::string FileNameOnly(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace pelorin
