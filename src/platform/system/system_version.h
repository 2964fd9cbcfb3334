#pragma once

namespace pelorin {

// What the program knows of the system it runs on, for the choices that depend on it: this
// system offers everything of the newer branch (32-bit icons with alpha, the NT security and
// account services), so both hold.
inline constexpr bool IsWinNT = true;
inline constexpr bool IsWinXPOrLater = true;

}  // namespace pelorin
