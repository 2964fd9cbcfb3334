#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/system/guid.h"

namespace pelorin {

// Rounds of the signature derivation.
inline constexpr uint32_t kAutoFillSignatureRounds = 10000;

// PBKDF2 with HMAC-SHA1 (RFC 8018): `length` bytes from password and salt.
std::string Pbkdf2HmacSha1(std::string_view password, std::string_view salt, uint32_t rounds,
                           size_t length);

// The signature of a stored form: the base64 text (28 characters) of the 20-byte PBKDF2-HMAC-SHA1
// derivation of `text` (input name, ":", value, for each binding in order), salted with the
// record's GUID and the form's index (u32 little-endian). Salted and slow, because it lies in the
// unencrypted part of the file and its text holds the record's password.
std::string AutoFillSignature(std::string_view text, const TGuid& recordGuid, uint32_t formIndex);

// The older, unsalted signature: base64 of the SHA-1 digest of `text`. Only to recognise stored
// signatures of that form, which a save replaces.
std::string FastAutoFillSignature(std::string_view text);

}  // namespace pelorin
