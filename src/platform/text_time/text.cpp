/*
 * Compares, converts and formats UTF-8 text, with ICU doing the Unicode work on UTF-16 copies or
 * directly on the bytes. The Ansi functions follow the user's locale: comparisons and sort keys
 * take their rules from a collator cached per thread. CompareText, StartsWithText and the FoldCase
 * functions use locale-independent case folding instead. Several functions have a shortcut for
 * pure ASCII text that gives the same result without a conversion.
 */
#include "platform/text_time/text.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/uiter.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <memory>

#include "crypto/secure_wipe.h"

namespace pelorin {

namespace {

// ICU lengths are signed 32-bit numbers, so the text must be shorter than 2 GiB.
icu::UnicodeString FromUtf8(std::string_view text) {
  return icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string ToUtf8(const icu::UnicodeString& text) {
  std::string result;
  text.toUTF8String(result);
  return result;
}

// One collator per thread and strength: collators are not thread-safe to share while used,
// and making one costs far more than a comparison.
icu::Collator* LocaleCollator(icu::Collator::ECollationStrength strength) {
  struct Cached {
    std::unique_ptr<icu::Collator> collator;
    // Set before the attempt, so a collator that cannot be made is not tried again on every
    // comparison. It also means that a thread keeps the locale it found at first use.
    bool tried = false;
  };
  thread_local Cached cached[2];
  Cached& slot = cached[strength == icu::Collator::SECONDARY ? 0 : 1];
  if (!slot.tried) {
    slot.tried = true;
    UErrorCode status = U_ZERO_ERROR;
    // The C/POSIX locale's collation orders all capitals before all small letters (case is a
    // primary difference there); users of such a session get the language-neutral order.
    icu::Locale locale = icu::Locale::getDefault();
    if (std::string_view(locale.getVariant()) == "POSIX" ||
        std::string_view(locale.getName()) == "c") {
      locale = icu::Locale::getRoot();
    }
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(locale, status));
    if (U_SUCCESS(status) && collator) {
      // SECONDARY ignores case but not accents; TERTIARY tells case apart as well.
      collator->setStrength(strength);
      slot.collator = std::move(collator);
    }
  }
  // Null when no collator could be made. The cache keeps ownership, and the pointer is meant for
  // the calling thread only.
  return slot.collator.get();
}

int Sign(int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

int CollatorCompare(std::string_view a, std::string_view b,
                    icu::Collator::ECollationStrength strength) {
  icu::Collator* collator = LocaleCollator(strength);
  // Without a collator the order is no longer that of the locale, but the meaning of equality
  // stays close: case is ignored for SECONDARY and counts for TERTIARY.
  if (!collator) {
    const icu::UnicodeString ua = FromUtf8(a), ub = FromUtf8(b);
    return strength == icu::Collator::SECONDARY ? Sign(ua.caseCompare(ub, U_FOLD_CASE_DEFAULT))
                                                : Sign(ua.compareCodePointOrder(ub));
  }
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult result =
      collator->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                            icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
  // Falls back to byte order; Sign is needed because compare may return any positive or negative
  // number.
  if (U_FAILURE(status)) return Sign(a.compare(b));
  return static_cast<int>(result);
}

bool IsAscii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

}  // namespace

int AnsiCompareText(std::string_view a, std::string_view b) {
  return CollatorCompare(a, b, icu::Collator::SECONDARY);
}

// Uses the same SECONDARY collator as AnsiCompareText, which is what makes the two orders agree.
// Changing the strength in one place only would break sorting by key.
bool AnsiTextSortKey(std::string_view text, WipingString& key) {
  key.clear();
  icu::Collator* collator = LocaleCollator(icu::Collator::SECONDARY);
  if (!collator) return false;
  // The key is made straight from the UTF-8 bytes, in parts, so that no copy of the text is left
  // in ICU's own (unwiped) blocks.
  UCharIterator iterator;
  uiter_setUTF8(&iterator, text.data(), static_cast<int32_t>(text.size()));
  // Must start as zeros and then pass unchanged from call to call, because ICU keeps its position
  // in the key here.
  uint32_t state[2] = {0, 0};
  uint8_t part[128];
  bool made = true;
  for (;;) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = ucol_nextSortKeyPart(collator->toUCollator(), &iterator, state, part,
                                                static_cast<int32_t>(sizeof part), &status);
    if (U_FAILURE(status)) {
      made = false;
      break;
    }
    key.append(reinterpret_cast<const char*>(part), static_cast<size_t>(length));
    // A part that is not full ends the key: one of 300 bytes arrives as 128, 128 and 44.
    if (length < static_cast<int32_t>(sizeof part)) break;
  }
  // The last part reveals something of the text, so it is wiped on success and failure alike; this
  // is why the loop breaks on an error instead of returning.
  SecureZero(part, sizeof part);
  // An incomplete key would sort in the wrong place, so none is handed out.
  if (!made) key.clear();
  return made;
}

int AnsiCompareStr(std::string_view a, std::string_view b) {
  return CollatorCompare(a, b, icu::Collator::TERTIARY);
}

bool AnsiSameText(std::string_view a, std::string_view b) { return AnsiCompareText(a, b) == 0; }

int CompareText(std::string_view a, std::string_view b) {
  if (IsAscii(a) && IsAscii(b)) {  // the common case of names, without conversions
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
      const char x = AsciiLower(a[i]), y = AsciiLower(b[i]);
      // Compares the small letters, so "_" (0x5F) comes before "Z", which counts as "z" (0x7A),
      // although the capital's own code is lower.
      if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y) ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
  }
  // Plain UTF-16 order would put characters above U+FFFF, stored as surrogates, before those from
  // U+E000 to U+FFFF; the code point flag prevents that.
  return Sign(
      FromUtf8(a).caseCompare(FromUtf8(b), U_FOLD_CASE_DEFAULT | U_COMPARE_CODE_POINT_ORDER));
}

bool SameText(std::string_view a, std::string_view b) { return CompareText(a, b) == 0; }

bool StartsWithText(std::string_view text, std::string_view prefix) {
  if (IsAscii(text) && IsAscii(prefix)) {
    return text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix);
  }
  // Folding can change the length, so the prefix cannot be cut off by size first: "Straße" folds
  // to "strasse" and therefore starts with "STRASS".
  icu::UnicodeString folded_text = FromUtf8(text), folded_prefix = FromUtf8(prefix);
  folded_text.foldCase();
  folded_prefix.foldCase();
  return folded_text.startsWith(folded_prefix);
}

std::string FoldCase(std::string_view text) {
  std::string result;
  FoldCaseInto(text, result);
  return result;
}

void FoldCaseInto(std::string_view text, std::string& folded) {
  if (IsAscii(text)) {
    // assign reuses the memory `folded` already has, which saves an allocation for each name in a
    // loop.
    folded.assign(text);
    for (char& c : folded) c = AsciiLower(c);
    return;
  }
  icu::UnicodeString u = FromUtf8(text);
  u.foldCase();
  folded = ToUtf8(u);
}

// The result may differ in length from the text ("ß" becomes "SS"), and the locale matters even
// for ASCII: Turkish turns "i" into "İ".
std::string AnsiUpperCase(std::string_view text) {
  icu::UnicodeString u = FromUtf8(text);
  u.toUpper(icu::Locale::getDefault());
  return ToUtf8(u);
}

std::string AnsiLowerCase(std::string_view text) {
  std::string lower;
  AnsiLowerCaseInto(text, lower);
  return lower;
}

void AnsiLowerCaseInto(std::string_view text, std::string& lower) {
  const icu::Locale& locale = icu::Locale::getDefault();
  // Only Turkish and Azerbaijani map an ASCII letter to something else than its ASCII small
  // letter ("I" to dotless "ı"); elsewhere ASCII text needs no conversion.
  const std::string_view language = locale.getLanguage();
  if (IsAscii(text) && language != "tr" && language != "az") {
    lower.assign(text);
    for (char& c : lower) c = AsciiLower(c);
    return;
  }
  icu::UnicodeString u = FromUtf8(text);
  u.toLower(locale);
  // toUTF8String appends, so the old content has to go first; clear normally keeps the memory for
  // reuse.
  lower.clear();
  u.toUTF8String(lower);
}

size_t Utf8CharacterCount(std::string_view text) {
  size_t count = 0;
  for (const char c : text) {
    // Continuation bytes have the form 10xxxxxx. "é" is C3 A9: C3 counts and A9 does not, which
    // gives 1.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

bool IsValidUtf8(std::string_view text) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const int32_t length = static_cast<int32_t>(text.size());
  int32_t i = 0;
  while (i < length) {
    UChar32 c;
    // The macro moves i forward itself and sets c to a negative value for an ill-formed sequence.
    // Empty text never enters the loop and is valid.
    U8_NEXT(s, i, length, c);
    if (c < 0) return false;
  }
  return true;
}

std::string ToValidUtf8(std::string_view text) {
  // Valid text is copied byte for byte, without the way through UTF-16.
  if (IsValidUtf8(text)) return std::string(text);
  return ToUtf8(FromUtf8(text));
}

std::u16string Utf8ToUtf16(std::string_view text) {
  const icu::UnicodeString u = FromUtf8(text);
  // The length is passed because ICU's buffer need not end in a zero.
  return std::u16string(u.getBuffer(), static_cast<size_t>(u.length()));
}

std::string Utf16ToUtf8(std::u16string_view text) {
  return ToUtf8(icu::UnicodeString(text.data(), static_cast<int32_t>(text.size())));
}

// Returns a view into the caller's text, which must outlive it. For "  ab " first is 2 and last is
// 3, so two characters remain; text of white space alone gives an empty view.
std::string_view TrimAscii(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n\v\f";
  const size_t first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(kSpace);
  return text.substr(first, last - first + 1);
}

// Reads the format once from left to right: "%s of %d%%" with "3" and "8" gives "3 of 8%". Both
// places take text as it is, so numbers must be converted by the caller.
std::string FormatText(std::string_view format, std::initializer_list<std::string_view> args) {
  std::string out;
  out.reserve(format.size());
  auto next = args.begin();
  for (size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    // A "%" at the very end, or before another letter as in "%x", is copied like ordinary text.
    if (c == '%' && i + 1 < format.size()) {
      const char k = format[i + 1];
      if (k == '%') {
        out.push_back('%');
        ++i;
        continue;
      }
      if (k == 's' || k == 'd') {
        if (next != args.end()) {
          out.append(*next);
          ++next;
        }
        // Skips the letter even when the arguments have run out, so no stray "s" or "d" is left in
        // the result.
        ++i;
        continue;
      }
    }
    out.push_back(c);
  }
  return out;
}

}  // namespace pelorin
