#pragma once

#include <cstdint>
#include <string>

#include "platform/system/guid.h"

namespace pelorin {

class TStream;

// The clear header in front of a database file's container, little-endian:
//
//   offset  size  value                          present
//   0       6     signature 12 07 F4 CB 7E 8A    always ("nosig" (5 bytes) may stand instead;
//                                                the rest then begins one byte earlier)
//   6       2     major version                  always
//   8       2     minor version                  major >= 220
//   10      16    database GUID                  full >= 23000
//   26      4     save counter                   full >= 22000 (offset 10 without the GUID)
//
// Before major 220 a file has no minor version and its full version is major * 100. This
// program writes only the 30-byte form with major 230, minor 0.
inline constexpr uint8_t kDatabaseSignature[6] = {0x12, 0x07, 0xF4, 0xCB, 0x7E, 0x8A};
inline constexpr char kNoSignature[5] = {'n', 'o', 's', 'i', 'g'};
inline constexpr uint16_t kFirstLoadableVersion = 9500;
inline constexpr const char* kInvalidDatabaseSignature = "Invalid database signature.\r%s";
inline constexpr const char* kUnsupportedVersion = "Unsupported database version: %d.%.2d";
inline constexpr const char* kEmptyPassword = "Empty password.";
inline constexpr const char* kNoCipher = "The database has no cipher to encrypt it with.";
inline constexpr const char* kNotLoadedNotSaved =
    "The database could not be loaded from its file and is not saved over it.\r%s";

// The version gates of the body (major version unless named "full").
namespace version_gate {
inline constexpr uint16_t kMinor = 220;          // header: minor version
inline constexpr uint16_t kHeaderGuid = 23000;   // full: GUID in the header, not in the body
inline constexpr uint16_t kSaveCounter = 22000;  // full: counter, backup and sort rows
inline constexpr uint16_t kUsers = 160;          // users, RequireLogon, change log, fields
inline constexpr uint16_t kLogChanges = 170;
inline constexpr uint16_t kOwnRootFields = 180;  // below: the root gets the default fields
inline constexpr uint16_t kDescription = 195;
inline constexpr uint16_t kAutoLogon = 196;
inline constexpr uint16_t kConcurrentWrite = 198;
inline constexpr uint16_t kBodyGuid = 199;         // and full below 23000
inline constexpr uint16_t kContainerLevel2 = 211;  // 210 and below: container level 1
inline constexpr uint16_t kArchive = 212;
inline constexpr uint16_t kLogServer = 215;
inline constexpr uint16_t kIcons = 219;
}  // namespace version_gate

struct TPwdBaseHeader {
  bool Signed = true;  // false: "nosig" stood in place of the signature
  uint16_t Major = 0;
  uint16_t Minor = 0;
  bool HasGuid = false;
  TGuid Guid{};
  bool HasSaveCounter = false;
  uint32_t SaveCounter = 1;

  uint16_t FullVersion() const {
    return static_cast<uint16_t>(Major * 100 + (Major >= version_gate::kMinor ? Minor : 0));
  }
  bool Supported() const {
    return FullVersion() >= kFirstLoadableVersion && FullVersion() <= 23000;
  }
};

// Reads the signature and the version from the stream's position. A bad signature raises
// Exception kInvalidDatabaseSignature with `fileName`; a cut header raises EReadError. The GUID and
// the counter are read only for a supported version (ReadHeaderRest).
TPwdBaseHeader ReadHeaderStart(TStream& stream, const std::string& fileName);
void ReadHeaderRest(TStream& stream, TPwdBaseHeader& header);
// The 30-byte header of version 2.30.00.
void WriteHeader(TStream& stream, const TGuid& guid, uint32_t saveCounter);

// "Unsupported database version: 2.31" for major 231 (major div 100, major mod 100).
std::string UnsupportedVersionText(uint16_t major);
// The file name without its folder.
std::string FileNameOnly(const std::string& path);

}  // namespace pelorin
