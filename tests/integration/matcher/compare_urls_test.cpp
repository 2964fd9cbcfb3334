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

void ExpectLevels(const std::vector<UrlPair>& pairs) {
  for (const UrlPair& pair : pairs) {
    EXPECT_EQ(CompareUrls(pair.first, pair.second, false), pair.loose)
        << pair.first << " / " << pair.second;
    EXPECT_EQ(CompareUrls(pair.first, pair.second, true), pair.strict)
        << pair.first << " / " << pair.second << " (strict)";
    EXPECT_EQ(CompareUrls(pair.second, pair.first, false), pair.loose)
        << pair.second << " / " << pair.first << " (reversed)";
  }
}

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
      {"http://example.com/a;X?q=1", "http://example.com/a;x?q=1", 145, 145},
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
  ExpectLevels(pairs);
}

// Host normalisation drops a mirror's label ("www", "web1") only down to a registrable domain,
// never changes an IP address and keeps the port: two sites never reach 80, so that a record
// stored for one is never taken for the page of another.
TEST(CompareUrlsTest, OnlyMirrorsOfOneSiteCompareAsTheSameHost) {
  const std::vector<UrlPair> pairs = {
      // Look-alike sites below a public suffix stay apart, whatever their paths and queries.
      {"https://mybank1.co.uk/login", "https://evil2.co.uk/login", 5, 5},
      {"https://mybank1.co.uk/login?user=1", "https://evil2.co.uk/login?user=1", 5, 5},
      {"https://mybank1.co.uk/login", "https://evil2.co.uk/other", 5, 5},
      {"https://shop1.github.io/login", "https://shop2.github.io/login", 5, 5},
      {"https://www.co.uk/login", "https://co.uk/login", 5, 5},
      // Upper case and a trailing dot change nothing of that.
      {"HTTPS://MYBANK1.CO.UK/login", "https://evil2.co.uk/login", 5, 5},
      {"https://mybank1.co.uk./login", "https://evil2.co.uk/login", 5, 5},
      // Punycode and UTF-8 names are judged by the same list.
      {"http://shop1.xn--55qx5d.cn/a", "http://shop2.xn--55qx5d.cn/a", 5, 5},
      {"http://shop1.\xe5\x85\xac\xe5\x8f\xb8.cn/a", "http://shop2.\xe5\x85\xac\xe5\x8f\xb8.cn/a",
       5, 5},
      {"http://www.xn--mnchen-3ya.de/a", "http://xn--mnchen-3ya.de/a", 95, 5},
      // Mirrors of one registrable domain are still the same host when not strict.
      {"http://www2.site.com/login", "http://site.com/login", 95, 5},
      {"http://www.mybank.co.uk/login", "http://mybank.co.uk/login", 95, 5},
      {"https://WWW.MyBank.co.UK/Login", "https://mybank.co.uk/login", 95, 5},
      {"http://www.alice.github.io/a", "http://alice.github.io/a", 95, 5},
      {"http://www.example.com./a", "http://example.com/a", 95, 5},
      {"http://example.com./a", "http://example.com/a", 95, 5},
      // IP addresses stay whole, with or without a port or brackets; the port takes part.
      {"http://192.168.0.1:8080/a", "http://10.168.0.1:8080/a", 5, 5},
      {"http://192.168.0.1:8080/a", "http://192.168.0.1:8080/b", 80, 80},
      {"http://[2001:db8::1]:8080/a", "http://[2001:db8::2]:8080/a", 5, 5},
      {"http://[2001:db8::1]:8080/a", "http://[2001:db8::1]:8443/a", 5, 5},
      {"http://[2001:db8::1]:8080/a", "http://[2001:db8::1]:8080/b", 80, 80},
      {"http://www.example.com:8080/a", "http://example.com:8080/a", 95, 5},
      {"http://www.example.com:8080/a", "http://example.com:8443/a", 5, 5},
      {"http://example.com:8080/a", "http://example.com/a", 5, 5},
      // Hosts of one and two labels lose nothing.
      {"http://localhost/a", "http://localhost/b", 80, 80},
      {"http://www1.localhost/a", "http://localhost/a", 5, 5},
      {"http://www.com/a", "http://com/a", 5, 5},
      {"http://web1.example/a", "http://example/a", 5, 5},
      // User information is no host.
      {"http://www.evil.com@mybank1.co.uk/", "http://mybank1.co.uk/", 5, 5},
  };
  ExpectLevels(pairs);
}

// The very same page is the same scheme, host, port and path; a query both carry lifts another
// scheme or another path past 100, but never makes it the same page.
TEST(CompareUrlsTest, TheSamePageIsTheSameSchemeHostAndPath) {
  struct Pair {
    const char* first;
    const char* second;
    bool same;
  };
  const Pair pairs[] = {
      {"https://bank.example/login", "https://bank.example/login", true},
      {"https://bank.example/login?lang=en", "https://bank.example/login?next=%2F", true},
      {"HTTPS://Bank.Example/login", "https://bank.example/LOGIN", true},
      {"https://bank.example/login;sid=1", "https://bank.example/login", true},
      {"http://bank.example/login?lang=en", "https://bank.example/login?lang=en", false},
      {"https://bank.example/account?lang=en", "https://bank.example/login?lang=en", false},
      {"https://bank.example/login/", "https://bank.example/login", false},
      {"https://www.bank.example/login", "https://bank.example/login", false},
      {"https://bank.example:8443/login", "https://bank.example/login", false},
      {"bank.example/login", "https://bank.example/login", false},
      {"https://mybank1.co.uk/login", "https://evil2.co.uk/login", false},
  };
  for (const Pair& pair : pairs) {
    EXPECT_EQ(IsSamePage(pair.first, pair.second), pair.same) << pair.first << " / " << pair.second;
    EXPECT_EQ(IsSamePage(pair.second, pair.first), pair.same) << pair.second << " / " << pair.first;
  }
}

// One prepared address compared with many gives what each single comparison gives, both ways.
TEST(CompareUrlsTest, APreparedAddressGivesBothLevelsOfEachComparison) {
  const std::vector<std::string> others = {
      "http://www.example.com/login?x=1",
      "http://example.com/login?x=1&y=2",
      "https://example.com/login",
      "http://example.com/other/page",
      "http://www.example.com./login",
      "http://mybank1.co.uk/login",
      "",
      "http://EXAMPLE.com/login;sid=2",
  };
  TUrlComparer page("http://example.com/login?x=1");
  for (const std::string& other : others) {
    const UrlLevels levels = page.Compare(other);
    EXPECT_EQ(levels.strict, CompareUrls(other, "http://example.com/login?x=1", true)) << other;
    EXPECT_EQ(levels.loose, CompareUrls(other, "http://example.com/login?x=1", false)) << other;
  }
}

}  // namespace
}  // namespace pelorin
