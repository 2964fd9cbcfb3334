/*
 * Builds random passwords from character sets, working on code points so that a multi-byte
 * character counts as one. GeneratePassword splits its texts with SplitCharacters, applies the
 * exclusions to the sets, joins the enabled ones and then fills position after position, the
 * template or the joined set deciding where Draw takes a character from. AppendCharacter turns
 * each result back into bytes. The overload without a random source supplies its own and forwards.
 */
#include "editors/password_generator.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "crypto/exception.h"
#include "gui/languages/resource_strings.h"

namespace pelorin {

namespace {

// Bytes that are no valid UTF-8 are characters of their own, above the code-point range.
constexpr char32_t kRawByteBase = 0x110000;

std::vector<char32_t> SplitCharacters(std::string_view text) {
  std::vector<char32_t> chars;
  chars.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<uint8_t>(text[i]);
    size_t length = 0;
    char32_t code = 0;
    char32_t smallest = 0;
    if (lead < 0x80) {
      chars.push_back(lead);
      ++i;
      continue;
    }
    if ((lead & 0xE0) == 0xC0) {
      length = 2, code = lead & 0x1F, smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, code = lead & 0x0F, smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, code = lead & 0x07, smallest = 0x10000;
    }
    // A length still 0 marks a byte that cannot start a character, such as a lone 0x80. The bounds
    // test comes before the loop, so a sequence cut off at the end of the text is not read past
    // it.
    bool valid = length != 0 && i + length <= text.size();
    for (size_t k = 1; valid && k < length; ++k) {
      const auto next = static_cast<uint8_t>(text[i + k]);
      valid = (next & 0xC0) == 0x80;
      code = (code << 6) | (next & 0x3F);
    }
    // Refuses overlong forms, surrogates and values past the Unicode range. The bytes C0 80, for
    // example, decode to 0, which is below the 0x80 that two bytes must at least reach.
    valid = valid && code >= smallest && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
    if (valid) {
      chars.push_back(code);
      i += length;
    } else {
      // Only the lead byte is used up. The bytes after it are decoded afresh, so a valid character
      // right behind a broken one survives.
      chars.push_back(kRawByteBase + lead);
      ++i;
    }
  }
  return chars;
}

// Reverses SplitCharacters, raw bytes included. U+20AC, for example, lies below 0x10000 and
// becomes E2 82 AC.
void AppendCharacter(SecureBuffer& out, char32_t c) {
  uint8_t bytes[4];
  size_t n = 0;
  if (c >= kRawByteBase) {
    bytes[n++] = static_cast<uint8_t>(c - kRawByteBase);
  } else if (c < 0x80) {
    bytes[n++] = static_cast<uint8_t>(c);
  } else if (c < 0x800) {
    bytes[n++] = static_cast<uint8_t>(0xC0 | (c >> 6));
    bytes[n++] = static_cast<uint8_t>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    bytes[n++] = static_cast<uint8_t>(0xE0 | (c >> 12));
    bytes[n++] = static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F));
    bytes[n++] = static_cast<uint8_t>(0x80 | (c & 0x3F));
  } else {
    bytes[n++] = static_cast<uint8_t>(0xF0 | (c >> 18));
    bytes[n++] = static_cast<uint8_t>(0x80 | ((c >> 12) & 0x3F));
    bytes[n++] = static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F));
    bytes[n++] = static_cast<uint8_t>(0x80 | (c & 0x3F));
  }
  out.append(bytes, n);
}

// One set to draw from. `varied` tells whether it holds two different characters: the
// neighbour rule can only be met by such a set.
struct CharacterSet {
  std::vector<char32_t> chars;
  bool varied = false;

  void Finish() {
    // An empty set gives false without reading chars[0], because the predicate is then never
    // called.
    varied = std::any_of(chars.begin(), chars.end(), [&](char32_t c) { return c != chars[0]; });
  }
};

CharacterSet CodeRange(char32_t first, char32_t last) {
  CharacterSet set;
  for (char32_t c = first; c <= last; ++c) {
    set.chars.push_back(c);
  }
  return set;
}

CharacterSet FromText(std::string_view text) {
  CharacterSet set;
  set.chars = SplitCharacters(text);
  return set;
}

void RemoveFirst(CharacterSet& set, char32_t c) {
  auto it = std::find(set.chars.begin(), set.chars.end(), c);
  if (it != set.chars.end()) {
    set.chars.erase(it);
  }
}

// The set must not be empty. Range counts from 1, so the number drawn is lowered by one to index
// the set.
char32_t Draw(const CharacterSet& set, TPasswordRandom& random) {
  const auto count = static_cast<int32_t>(set.chars.size());
  const int32_t index = random.Range(1, count);
  if (index < 1 || index > count) {
    throw std::out_of_range("random source gave a number outside the range asked for");
  }
  return set.chars[static_cast<size_t>(index - 1)];
}

[[noreturn]] void ThrowInvalidTemplate(std::string_view password_template) {
  throw Exception(FormatText(LoadResString("Invalid password template: %s"), {password_template}));
}

}  // namespace

SecureBuffer GeneratePassword(int32_t length, uint8_t flags, std::string_view custom_chars,
                              std::string_view exclude_chars, std::string_view password_template,
                              TPasswordRandom& random) {
  SecureBuffer result;
  if (length <= 0) {
    return result;
  }
  CharacterSet upper = CodeRange(U'A', U'Z');
  CharacterSet lower = CodeRange(U'a', U'z');
  CharacterSet digits = CodeRange(U'0', U'9');
  CharacterSet special = FromText(kPwdSpecialChars);
  CharacterSet custom = FromText(custom_chars);
  // The first four entries stand in the same order as class_flags below, since both are read with
  // one index. The custom set has no flag and comes last.
  CharacterSet* const classes[] = {&upper, &lower, &digits, &special, &custom};
  for (char32_t c : SplitCharacters(exclude_chars)) {
    for (CharacterSet* set : classes) {
      RemoveFirst(*set, c);
    }
  }
  CharacterSet all;
  const uint8_t class_flags[] = {kPwdUpperCase, kPwdLowerCase, kPwdDigits, kPwdSpecial};
  for (size_t k = 0; k < 4; ++k) {
    if ((flags & class_flags[k]) != 0) {
      all.chars.insert(all.chars.end(), classes[k]->chars.begin(), classes[k]->chars.end());
    }
  }
  all.chars.insert(all.chars.end(), custom.chars.begin(), custom.chars.end());
  // Finish has to wait for the exclusions, as they can leave a set with nothing but copies of one
  // character.
  for (CharacterSet* set : classes) {
    set->Finish();
  }
  all.Finish();

  // With the template "PW"Aa$C9 and a length of 8, the quotes fill no position, P and W are
  // copied, five characters come from the named sets and the eighth comes from the union.
  const std::vector<char32_t> pattern = SplitCharacters(password_template);
  size_t pattern_index = 0;
  bool literal = false;
  char32_t previous = 0;
  result.reserve(static_cast<size_t>(std::min(length, int32_t{4096})));
  // The position advances in the body, because a quote uses up a template character without
  // filling a position.
  for (int32_t position = 0; position < length;) {
    const CharacterSet* chosen = &all;
    if (pattern_index < pattern.size()) {
      const char32_t t = pattern[pattern_index++];
      if (t == U'"') {
        // Switches literal mode; takes no position and no draw.
        literal = !literal;
        continue;
      }
      if (literal) {
        AppendCharacter(result, t);
        // A copied character counts as the neighbour of the next drawn one.
        previous = t;
        ++position;
        continue;
      }
      switch (t) {
        case U'A':
          chosen = &upper;
          break;
        case U'a':
          chosen = &lower;
          break;
        case U'9':
          chosen = &digits;
          break;
        case U'$':
          chosen = &special;
          break;
        case U'C':
          chosen = &custom;
          break;
        default:
          ThrowInvalidTemplate(password_template);
      }
    }
    if (chosen->chars.empty()) {
      chosen = &all;
    }
    // Still empty after the fallback means that the union itself has nothing to offer.
    if (chosen->chars.empty()) {
      throw Exception(LoadResString("Cannot generate password using specified parameters."));
    }
    char32_t c = Draw(*chosen, random);
    // Redrawing can end only if the set holds something other than the previous character, hence
    // the test of varied. From a, a, b after an "a", it draws until "b" comes.
    if (position > 0 && chosen->chars.size() >= 3 && chosen->varied) {
      while (c == previous) {
        c = Draw(*chosen, random);
      }
    }
    AppendCharacter(result, c);
    previous = c;
    ++position;
  }
  return result;
}

SecureBuffer GeneratePassword(int32_t length, uint8_t flags, std::string_view custom_chars,
                              std::string_view exclude_chars, std::string_view password_template) {
  TSecureRandomRange random;
  return GeneratePassword(length, flags, custom_chars, exclude_chars, password_template, random);
}

}  // namespace pelorin
