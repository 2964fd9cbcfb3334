#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pelorin {

// How close two web addresses are, 0 to 145; 100 or more means the same page.
//
// The address is taken apart into scheme (up to and including "://"), base (up to the first
// "?" or, without one, the first ";") and query. Same scheme: 5 points. Same base: 95 more.
// Otherwise, unless `strict`, the hosts are normalised (a leading "www" label and the like,
// NormalizeHostName, which keeps registrable domains, IP addresses and ports whole) and a base
// that is then the same scores 90. Otherwise the bases are cut into "/" segments: another host
// ends the comparison there (the query is not looked at); the same host scores 80 instead of
// the scheme's points, plus 10 shared between the path segments that agree from the start. A
// same page then gets up to 45 for the query parameters both addresses carry (in any order, case
// ignored).
//
// Typical levels: the same address without query 100, with the same query 145; "www" host
// against the bare host, same path, 95 (5 when strict); same host, other path 80 to 89 plus the
// query part; another host 5 or 0.
[[nodiscard]] int32_t CompareUrls(std::string_view address1, std::string_view address2,
                                  bool strict);

// Whether two addresses name the very same page: the same scheme and the same base (host, port
// and path), case ignored; the queries may differ. Stricter than a level of 100 or more, which a
// query both carry also gives to another scheme ("http" for "https") or another path.
[[nodiscard]] bool IsSamePage(std::string_view address1, std::string_view address2);

// Both levels of one comparison.
struct UrlLevels {
  int32_t strict = 0;
  int32_t loose = 0;
};

// One address taken apart once, to be compared with many others (the page of a request with
// every stored form's address): Compare(other) gives what CompareUrls(other, address, strict)
// gives for both values of `strict`, with one look at `other`.
class TUrlComparer {
 public:
  explicit TUrlComparer(std::string_view address);
  TUrlComparer(const TUrlComparer&) = delete;
  TUrlComparer& operator=(const TUrlComparer&) = delete;

  [[nodiscard]] UrlLevels Compare(std::string_view other);

 private:
  std::string scheme_;
  std::string base_;                      // lower case
  std::string_view host_;                 // of base_: up to the first "/"
  std::string_view path_;                 // of base_: the rest
  std::string normalized_host_;           // host_ normalised
  std::string query_;                     // lower case
  std::vector<std::string_view> params_;  // of query_, sorted
  // Reused between comparisons.
  std::string other_base_;
  std::string other_query_;
  std::vector<std::string_view> other_params_;
};

}  // namespace pelorin
