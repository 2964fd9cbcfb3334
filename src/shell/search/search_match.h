#pragma once

#include <string>
#include <string_view>

namespace pelorin::shell {

// Whether `text` contains `needle`: with `case_sensitive` byte for byte, otherwise after both
// are put in upper case by the user's locale.
bool SearchMatch(std::string_view text, std::string_view needle, bool case_sensitive);

// The same test for one needle over many texts. The needle is put in upper case once; a text
// of plain ASCII letters is then compared letter by letter without a copy (where the locale
// puts ASCII letters in upper case as ASCII does), so matching allocates nothing; only a text
// with other letters is put in upper case by the locale first.
class SearchMatcher {
 public:
  SearchMatcher(std::string_view needle, bool case_sensitive);

  [[nodiscard]] bool Matches(std::string_view text) const;
  // False when no text made only of digits, ASCII punctuation and the letters of "E", "NAN"
  // and "INF" can contain the needle: the texts of dates, numbers, check boxes and masked
  // values need not be built then.
  [[nodiscard]] bool MayMatchNumberText() const { return may_match_number_text_; }

 private:
  bool case_sensitive_;
  bool ascii_upper_is_plain_ = false;
  bool may_match_number_text_ = true;
  std::string needle_;  // in upper case without case_sensitive
};

}  // namespace pelorin::shell
