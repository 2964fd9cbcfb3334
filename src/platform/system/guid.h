#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace pelorin {

// A 16-byte identity in the Windows layout: u32 Data1, u16 Data2, u16 Data3 (all little-endian
// in the bytes), then 8 bytes Data4. The bytes are what files store.
struct TGuid {
  std::array<uint8_t, 16> bytes{};

  uint32_t Data1() const;
  uint16_t Data2() const;
  uint16_t Data3() const;
  bool IsNull() const;
  auto operator<=>(const TGuid&) const = default;
};

// A new random GUID (version 4, variant 10xx) from the kernel's generator (getrandom), whose
// bytes are fetched in blocks for many GUIDs.
TGuid NewGuid();
// As many new GUIDs as `guids` holds.
void NewGuids(std::span<TGuid> guids);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case hexadecimal, fields in their numeric
// order as Windows prints them.
std::string GuidToString(const TGuid& guid);
// The same without the braces: "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX".
std::string GuidToStringNoBraces(const TGuid& guid);
// Parses that form (either case of hexadecimal digits); nothing on any other text.
std::optional<TGuid> StringToGuid(std::string_view text);
// Either form, with or without the braces (the action-log server keeps GUIDs without them).
std::optional<TGuid> StringToGuidEitherForm(std::string_view text);

}  // namespace pelorin
