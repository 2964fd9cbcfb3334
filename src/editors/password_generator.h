#pragma once

#include <cstdint>
#include <string_view>

#include "editors/password_generator_random.h"
#include "platform/memory/secure_buffer.h"

namespace pelorin {

// Class flags of GeneratePassword; other bits are ignored.
constexpr uint8_t kPwdUpperCase = 1;  // "A" to "Z"
constexpr uint8_t kPwdLowerCase = 2;  // "a" to "z"
constexpr uint8_t kPwdDigits = 4;     // "0" to "9"
constexpr uint8_t kPwdSpecial = 8;    // kPwdSpecialChars

// The special characters, in the order they are drawn from.
inline constexpr std::string_view kPwdSpecialChars = "~!@$%^&*()-+|=/:;[]<>,.";

// Makes one random password of `length` characters (nothing for 0 or less).
//
// The characters come from the union of the classes enabled in `flags` and the custom
// characters (which always take part, duplicates kept); each character of `exclude_chars`
// removes its first occurrence from every class and from the custom characters. A template
// chooses the set of each position: "A" upper case, "a" lower case, "9" digits, "$" special,
// "C" custom (whether or not the class is enabled); a double quote switches literal mode, in
// which template characters are copied as they stand, and takes no position; positions past
// the template's end draw from the union, and template characters past `length` positions are
// never read. A chosen set that exclusions emptied falls back to the union. No drawn character
// equals the one before it when its set holds at least three characters of which two differ.
//
// Texts are UTF-8; a character is one code point (a byte that is no valid UTF-8 counts as one
// character and is kept as it is).
//
// Throws pelorin::Exception "Invalid password template: %s" (the whole template) for any other
// template character outside literal mode, and "Cannot generate password using specified
// parameters." when a position has no character to draw from.
SecureBuffer GeneratePassword(int32_t length, uint8_t flags, std::string_view custom_chars,
                              std::string_view exclude_chars, std::string_view password_template,
                              TPasswordRandom& random);
// The same, drawing from the kernel's generator.
SecureBuffer GeneratePassword(int32_t length, uint8_t flags, std::string_view custom_chars,
                              std::string_view exclude_chars, std::string_view password_template);

}  // namespace pelorin
