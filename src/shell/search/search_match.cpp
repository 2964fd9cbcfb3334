/*
 * Tests whether a text contains a needle, with a fast path for plain ASCII. The constructor
 * prepares the needle and two flags once; Matches then picks a direct search, a letter-by-letter
 * comparison or a conversion by the locale.
 */
#include "shell/search/search_match.h"

#include "platform/text_time/text.h"

namespace pelorin::shell {

namespace {

constexpr std::string_view kLowerAscii = "abcdefghijklmnopqrstuvwxyz";
constexpr std::string_view kUpperAscii = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

bool IsAscii(std::string_view text) {
  for (const char c : text) {
    // Where char is signed, bytes from 0x80 up are negative, so the comparison needs the cast.
    if (static_cast<unsigned char>(c) >= 0x80) {
      return false;
    }
  }
  return true;
}

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// `upper_needle` in `text`, with the text's ASCII letters taken in upper case.
bool ContainsAsciiUpper(std::string_view text, std::string_view upper_needle) {
  // Without this test the unsigned subtraction below would wrap. For "foobar" and "BAR", last is 6
  // - 3 = 3, and the match is found at 3. An empty needle matches at 0.
  if (upper_needle.size() > text.size()) {
    return false;
  }
  const size_t last = text.size() - upper_needle.size();
  for (size_t at = 0; at <= last; ++at) {
    size_t i = 0;
    while (i < upper_needle.size() && AsciiUpper(text[at + i]) == upper_needle[i]) {
      ++i;
    }
    if (i == upper_needle.size()) {
      return true;
    }
  }
  return false;
}

// Bytes that the texts of dates, numbers, check boxes and masked values are made of.
bool MayStandInNumberText(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte >= 0x80) {
    return false;
  }
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
    const char upper = AsciiUpper(c);
    return upper == 'E' || upper == 'N' || upper == 'A' || upper == 'I' || upper == 'F';
  }
  return true;  // digits, punctuation, blanks
}

}  // namespace

bool SearchMatch(std::string_view text, std::string_view needle, bool case_sensitive) {
  return SearchMatcher(needle, case_sensitive).Matches(text);
}

SearchMatcher::SearchMatcher(std::string_view needle, bool case_sensitive)
    : case_sensitive_(case_sensitive) {
  if (case_sensitive) {
    needle_ = std::string(needle);
  } else {
    needle_ = AnsiUpperCase(needle);
    // Under some locales (Turkish "i") ASCII letters have other capitals.
    ascii_upper_is_plain_ = AnsiUpperCase(kLowerAscii) == kUpperAscii;
  }
  // One foreign byte is enough: "bank" fails at its first letter. "fine" passes although no number
  // reads so, because this is only a filter before Matches.
  for (const char c : needle_) {
    if (!MayStandInNumberText(c)) {
      may_match_number_text_ = false;
      break;
    }
  }
}

bool SearchMatcher::Matches(std::string_view text) const {
  if (case_sensitive_) {
    return text.find(needle_) != std::string_view::npos;
  }
  if (ascii_upper_is_plain_ && IsAscii(text)) {
    // A needle with bytes from 0x80 up correctly finds nothing here, as the text has none.
    return ContainsAsciiUpper(text, needle_);
  }
  return AnsiUpperCase(text).find(needle_) != std::string::npos;
}

}  // namespace pelorin::shell
