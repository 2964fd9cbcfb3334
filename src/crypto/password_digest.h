#pragma once

#include <string>
#include <string_view>

namespace pelorin {

// The stored and transmitted form of a database user's password: the SHA-1 digest of the
// password's bytes (UTF-8), with no salt, terminator or length prefix.
std::string Sha1Digest(std::string_view text);
// Base64 text of Sha1Digest: always 28 characters ending in "=".
std::string Sha1DigestBase64(std::string_view text);

// Compares two byte strings in time that depends only on their lengths, for digests and other
// values an attacker must not learn piece by piece.
[[nodiscard]] bool ConstantTimeEquals(std::string_view a, std::string_view b) noexcept;

}  // namespace pelorin
