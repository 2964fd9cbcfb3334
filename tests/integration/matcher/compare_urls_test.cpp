#include "integration/matcher/compare_urls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelorin {
namespace {

struct UrlPair {
  std::string first;
  std::string second;
  int32_t loose;   // level when hosts are normalised
  int32_t strict;  // level when they are not
};

TEST(CompareUrlsTest, LevelsOfAddressPairs) {
  const std::vector<UrlPair> pairs = {
      // The same page.
      {"http://example.com/login", "http://example.com/login", 100, 100},
      {"HTTP://Example.COM/Login", "http://example.com/login", 100, 100},
      {"example.com/login", "example.com/login", 100, 100},
      // Query parameters in any order, part of them, a trailing separator.
      {"http://example.com/login?a=1&b=2", "http://example.com/login?b=2&a=1", 145, 145},
      {"http://example.com/login?a=1&b=2", "http://example.com/login?a=1&c=3", 122, 122},
      {"http://example.com/login?A=1&", "http://example.com/login?a=1", 145, 145},
      {"http://example.com/login?a=1", "http://example.com/login", 100, 100},
      // Without "?" the query begins after ";".
      {"http://example.com/a;sid=1", "http://example.com/a;sid=1", 145, 145},
      {"http://example.com/a;sid=1", "http://example.com/a", 100, 100},
      // Another scheme on the same base is not the same page.
      {"http://example.com/a", "https://example.com/a", 95, 95},
      // A leading "www" or numbered label only counts as the same host when not strict.
      {"http://www.example.com/login", "http://example.com/login", 95, 5},
      {"http://web1.example.com/login", "http://example.com/login", 95, 5},
      {"http://www.example.com/login?x=1", "http://example.com/login?x=1", 140, 5},
      // Same host, other path: 80 and the share of the path segments that agree.
      {"http://example.com/a/b", "http://example.com/a/c", 85, 85},
      {"http://example.com/a/", "http://example.com/a", 90, 90},
      {"http://example.com", "http://example.com/a/b", 80, 80},
      {"http://example.com/x/y/z", "http://example.com/x/y/q", 86, 86},
      {"http://example.com/a?x=1", "http://example.com/b?x=1&y=2", 102, 102},
      // Another host never reaches 80, and its query is not looked at.
      {"http://one.example/a", "http://two.example/a", 5, 5},
      {"one.example/a", "two.example/a", 5, 5},
      {"http://one.example/a", "ftp://two.example/a", 0, 0},
      {"http://one.example/?x=1", "http://two.example/?x=1", 5, 5},
      {"http://example.com/a", "", 0, 0},
      // Hosts are normalised alone: IP addresses stay whole, dots in the path are no labels.
      {"http://192.168.0.5/admin", "http://10.168.0.5/admin", 5, 5},
      {"http://web1.example/a.b", "http://example/a.b", 5, 5},
  };
  for (const UrlPair& pair : pairs) {
    EXPECT_EQ(CompareUrls(pair.first, pair.second, false), pair.loose)
        << pair.first << " / " << pair.second;
    EXPECT_EQ(CompareUrls(pair.first, pair.second, true), pair.strict)
        << pair.first << " / " << pair.second << " (strict)";
    EXPECT_EQ(CompareUrls(pair.second, pair.first, false), pair.loose)
        << pair.second << " / " << pair.first << " (reversed)";
  }
}

}  // namespace
}  // namespace pelorin
