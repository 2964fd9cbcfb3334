// The password generator engine: the rules every output keeps, the spread of its draws, its two
// failures and the random source it draws from.
#include "editors/password_generator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "crypto/exception.h"
#include "editors/password_generator_random.h"

namespace pelorin {
namespace {

const std::string kUpper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
const std::string kLower = "abcdefghijklmnopqrstuvwxyz";
const std::string kDigits = "0123456789";
// Holds neither "#" nor "_", so a case that passes them as custom characters can tell a custom
// draw from a class draw.
const std::string kSpecial = "~!@$%^&*()-+|=/:;[]<>,.";
// Two literal characters, then one position each for upper case, lower case, special, custom and
// digit: seven positions in all, so an eighth character already comes from the union.
const std::string kDefaultTemplate = "\"PW\"Aa$C9";

// The UTF-8 characters of a text, one string each.
std::vector<std::string> Characters(const std::string& text) {
  std::vector<std::string> out;
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte gives the length: "ä" starts with 0xC3 and takes 2 bytes, "€" starts with 0xE2
    // and takes 3. A continuation byte in its place would count as 2, so the text must be valid
    // UTF-8 that starts on a character boundary.
    const size_t n = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    out.push_back(text.substr(i, n));
    i += n;
  }
  return out;
}

std::string Generate(int32_t length, uint8_t flags, const std::string& custom,
                     const std::string& exclude, const std::string& pattern) {
  return std::string(GeneratePassword(length, flags, custom, exclude, pattern).view());
}

std::string Without(std::string text, const std::string& removed) {
  // Works byte by byte, so both arguments have to be ASCII: "ä" and "ö" share the byte 0xC3, and
  // removing one would damage the other.
  std::erase_if(text, [&](char c) { return removed.find(c) != std::string::npos; });
  return text;
}

// kDiffer fails a case on the first equal pair of adjacent characters; kRepeatSeen permits such
// pairs and also demands at least one over all draws when the password has more than one position.
enum class Neighbours { kDiffer, kRepeatSeen };

// In flags, 1 stands for upper case, 2 for lower case, 4 for digits and 8 for special characters,
// so 7 is all but the special ones. An empty pattern makes the union serve from the first
// position.
struct RuleCase {
  const char* what;
  int32_t length;
  uint8_t flags;
  std::string custom;
  std::string exclude;
  std::string pattern;
  // The characters each position may hold; the last entry serves the remaining positions.
  std::vector<std::string> allowed;
  Neighbours neighbours;
};

TEST(PasswordGeneratorTest, EveryOutputKeepsItsRulesAndReachesEveryAllowedCharacter) {
  const std::string all = kUpper + kLower + kDigits + kSpecial;
  // Exclusion and the neighbour rule both count duplicates: "aab" has three characters, so
  // neighbours must differ, while excluding "a" once leaves "ab", a set of two that may repeat. A
  // literal also restricts the position after it, which is why the default template expects upper
  // case without "W" in third place.
  const std::vector<RuleCase> cases = {
      {"all classes", 12, 15, "", "", "", {all}, Neighbours::kDiffer},
      {"upper only", 10, 1, "", "", "", {kUpper}, Neighbours::kDiffer},
      {"template letters ignore the flags, the union serves after the template",
       4,
       2,
       "",
       "",
       "A9",
       {kUpper, kDigits, kLower},
       Neighbours::kDiffer},
      {"the default template",
       8,
       7,
       "xyz",
       "",
       kDefaultTemplate,
       {"P", "W", Without(kUpper, "W"), kLower, kSpecial, "xyz", kDigits,
        kUpper + kLower + kDigits + "xyz"},
       Neighbours::kDiffer},
      {"a short length ends inside the literal",
       2,
       7,
       "xyz",
       "",
       kDefaultTemplate,
       {"P", "W"},
       Neighbours::kDiffer},
      {"excluded characters leave every class",
       16,
       15,
       "",
       "0O1lI|",
       "",
       {Without(all, "0O1lI|")},
       Neighbours::kDiffer},
      {"a class emptied by exclusions falls back to the union",
       4,
       1,
       "",
       kDigits,
       "9A",
       {kUpper},
       Neighbours::kDiffer},
      {"\"C\" without custom characters draws from the union",
       1,
       4,
       "",
       "",
       "C",
       {kDigits},
       Neighbours::kDiffer},
      {"two quotes take no position",
       3,
       4,
       "",
       "",
       "\"\"A",
       {kUpper, kDigits},
       Neighbours::kDiffer},
      {"a literal counts as the neighbour of the next character",
       2,
       0,
       "",
       "",
       "\"A\"A",
       {"A", Without(kUpper, "A")},
       Neighbours::kDiffer},
      {"custom characters always take part",
       12,
       4,
       "#_",
       "",
       "",
       {kDigits + "#_"},
       Neighbours::kDiffer},
      {"exclusion removes one occurrence of a custom character",
       3,
       0,
       "ab",
       "a",
       "",
       {"b"},
       Neighbours::kRepeatSeen},
      {"a set of two may repeat", 12, 0, "ab", "", "", {"ab"}, Neighbours::kRepeatSeen},
      {"three characters with duplicates keep the neighbour rule",
       12,
       0,
       "aab",
       "",
       "",
       {"ab"},
       Neighbours::kDiffer},
      {"duplicates cut to two by exclusion may repeat",
       12,
       0,
       "aab",
       "a",
       "",
       {"ab"},
       Neighbours::kRepeatSeen},
      {"characters are code points", 6, 0, "äöü€", "ö", "", {"äü€"}, Neighbours::kDiffer},
      {"literal code points", 3, 0, "xyz", "", "\"é\"CC", {"é", "xyz"}, Neighbours::kDiffer},
  };
  // Enough draws that a missing character is hardly bad luck: with the 85 characters of all
  // classes, a given one stays away from a given position with a chance of (84/85)^2000, about
  // 5e-11.
  constexpr int kDraws = 2000;
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::set<std::string>> allowed;
    for (const std::string& a : c.allowed) {
      const std::vector<std::string> chars = Characters(a);
      allowed.emplace_back(chars.begin(), chars.end());
    }
    std::vector<std::set<std::string>> seen(static_cast<size_t>(c.length));
    bool repeat_seen = false;
    for (int draw = 0; draw < kDraws; ++draw) {
      const std::string password = Generate(c.length, c.flags, c.custom, c.exclude, c.pattern);
      const std::vector<std::string> chars = Characters(password);
      ASSERT_EQ(chars.size(), static_cast<size_t>(c.length)) << password;
      for (size_t p = 0; p < chars.size(); ++p) {
        // The last entry is reused past the end of the list: for "A9" with length 4, positions 0
        // and 1 take the upper case and digit sets, and positions 2 and 3 both take the third
        // entry, lower case.
        const std::set<std::string>& ok = allowed[std::min(p, allowed.size() - 1)];
        ASSERT_TRUE(ok.count(chars[p])) << password << " position " << p;
        seen[p].insert(chars[p]);
        if (p > 0 && chars[p] == chars[p - 1]) {
          ASSERT_EQ(c.neighbours, Neighbours::kRepeatSeen) << password << " position " << p;
          repeat_seen = true;
        }
      }
    }
    for (size_t p = 0; p < seen.size(); ++p) {
      EXPECT_EQ(seen[p], allowed[std::min(p, allowed.size() - 1)]) << "position " << p;
    }
    if (c.neighbours == Neighbours::kRepeatSeen && c.length > 1) {
      EXPECT_TRUE(repeat_seen);
    }
  }
}

// The upper chi-square bound that a fair draw exceeds with a probability of about 2e-8
// (Wilson-Hilferty, z = 5.5): the test does not flake, yet a character drawn 20 % too seldom or
// too often at any position fails it.
double ChiSquareBound(int degrees) {
  // For 26 letters there are 25 degrees: a is 2/225, about 0.0089, the base of the power is about
  // 1.51, and its cube times 25 gives a bound of about 86.
  const double k = degrees;
  const double a = 2.0 / (9.0 * k);
  return k * std::pow(1.0 - a + 5.5 * std::sqrt(a), 3);
}

TEST(PasswordGeneratorTest, NoPositionFavoursAnyCharacterOverManyDraws) {
  struct Case {
    const char* what;
    int32_t length;
    uint8_t flags;
    std::string pattern;
    std::vector<std::string> sets;  // per position, the last one for the rest
  };
  const Case cases[] = {
      {"union of all classes", 8, 15, "", {kUpper + kLower + kDigits + kSpecial}},
      {"template", 5, 0, "Aa9$\"-\"", {kUpper, kLower, kDigits, kSpecial}},
  };
  constexpr int kDraws = 100000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::map<char, int>> counts(static_cast<size_t>(c.length));
    for (int draw = 0; draw < kDraws; ++draw) {
      const SecureBuffer password = GeneratePassword(c.length, c.flags, "", "", c.pattern);
      ASSERT_EQ(password.size(), static_cast<size_t>(c.length));
      for (size_t p = 0; p < password.size(); ++p) {
        ++counts[p][static_cast<char>(password[p])];
      }
    }
    for (size_t p = 0; p < c.sets.size() && p < counts.size(); ++p) {
      const std::string& set = c.sets[std::min(p, c.sets.size() - 1)];
      const double expected = static_cast<double>(kDraws) / static_cast<double>(set.size());
      double chi = 0;
      // Walks the set and not the counts, so that a character never drawn adds its full expected
      // count, 100000/26 or about 3846 for a letter. The lookup also inserts it with zero, hence
      // the size check below can only fail on a character from outside the set.
      for (char ch : set) {
        const double d = counts[p][ch] - expected;
        chi += d * d / expected;
      }
      EXPECT_EQ(counts[p].size(), set.size()) << "position " << p;
      EXPECT_LT(chi, ChiSquareBound(static_cast<int>(set.size()) - 1)) << "position " << p;
    }
  }
}

struct ErrorCase {
  int32_t length;
  uint8_t flags;
  std::string custom;
  std::string exclude;
  std::string pattern;
  std::string message;  // empty: succeeds
};

// A position is judged only if the length reaches it: "AAx" succeeds with length 2 and fails with
// length 3. An unknown template letter reports the whole template; a position whose class and
// union are both empty reports the general message. "%s%d" looks like a format string and has to
// come out unchanged.
TEST(PasswordGeneratorTest, FailsOnlyWhereAPositionNeedsWhatIsMissing) {
  const std::string cannot = "Cannot generate password using specified parameters.";
  const ErrorCase cases[] = {
      {0, 0, "", "", "x", ""},  // nothing is produced, nothing is checked
      {-5, 0, "", "", "x", ""},
      {2, 1, "", "", "AAx", ""},  // "x" is never reached
      {3, 1, "", "", "AAx", "Invalid password template: AAx"},
      {1, 2, "", "", "c", "Invalid password template: c"},
      {2, 2, "", "", "\"x\"y", "Invalid password template: \"x\"y"},
      {1, 2, "", "", "%s%d", "Invalid password template: %s%d"},
      {1, 4, "", kDigits, "", cannot},
      {1, 0, "", "", "", cannot},
      {1, 0, "", "", "A", ""},  // a template letter ignores the flags
      {3, 0, "", kUpper, "\"AB\"A", cannot},
      {2, 0, "", "", "\"AB\"A", ""},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.pattern + " length " + std::to_string(c.length));
    if (c.message.empty()) {
      EXPECT_NO_THROW(Generate(c.length, c.flags, c.custom, c.exclude, c.pattern));
      continue;
    }
    try {
      Generate(c.length, c.flags, c.custom, c.exclude, c.pattern);
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
}

// Gives the queued numbers and records what it was asked for.
class ScriptedRandom : public TPasswordRandom {
 public:
  explicit ScriptedRandom(std::deque<int32_t> values, int32_t repeat_last = 0)
      : values_(std::move(values)), repeat_(repeat_last) {}
  int32_t Range(int32_t min, int32_t max) override {
    // Recorded before the queue is looked at, so calls answered by the fallback value show up here
    // as well. The numbers are returned without comparing them to min and max, so a script has to
    // stay in range itself.
    asked.push_back({min, max});
    if (values_.empty()) {
      return repeat_;
    }
    const int32_t v = values_.front();
    values_.pop_front();
    return v;
  }
  std::vector<std::pair<int32_t, int32_t>> asked;

 private:
  std::deque<int32_t> values_;
  int32_t repeat_;
};

// A number is a 1-based index into the set: 5 gives "E". For "ABC" the draws 1, 1, 1, 2, 2, 3 give
// A, two rejected repeats, B, one rejected repeat and C. With flags 6 the union runs lower case,
// digits, custom, so 37 is the "#" after 26 letters and 10 digits.
TEST(PasswordGeneratorTest, DrawsFromOneToTheSetSizeAndRedrawsOnlyEqualNeighbours) {
  struct Case {
    const char* what;
    int32_t length;
    uint8_t flags;
    std::string custom;
    std::string pattern;
    std::deque<int32_t> draws;
    std::string expected;
    std::vector<std::pair<int32_t, int32_t>> asked;
  };
  const std::vector<Case> cases = {
      {"quotes and literals take no draw", 3, 0, "", "\"PW\"A", {5}, "PWE", {{1, 26}}},
      {"equal neighbours are drawn again",
       3,
       1,
       "",
       "",
       {1, 1, 1, 2, 2, 3},
       "ABC",
       {{1, 26}, {1, 26}, {1, 26}, {1, 26}, {1, 26}, {1, 26}}},
      {"a literal neighbour is avoided too", 2, 0, "", "\"A\"A", {1, 2}, "AB", {{1, 26}, {1, 26}}},
      {"a set of two repeats", 2, 0, "ab", "", {1, 1}, "aa", {{1, 2}, {1, 2}}},
      {"the union in class order", 2, 6, "#", "", {1, 37}, "a#", {{1, 37}, {1, 37}}},
      {"one character repeats", 3, 0, "x", "", {1, 1, 1}, "xxx", {{1, 1}, {1, 1}, {1, 1}}},
      {"three equal characters end", 4, 0, "aaa", "", {}, "aaaa", {{1, 3}, {1, 3}, {1, 3}, {1, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The fallback 1 serves the case without queued draws: "aaa" then gives the same character
    // each time, and exactly four calls show that a set of three equal characters is not redrawn.
    ScriptedRandom random(c.draws, 1);
    EXPECT_EQ(GeneratePassword(c.length, c.flags, c.custom, "", c.pattern, random).view(),
              c.expected);
    EXPECT_EQ(random.asked, c.asked);
  }
}

// If equal neighbours were redrawn here, the loop would never end, since the set has no other
// character. "zzzzzzzz" without one "z" still holds seven, well above the size of two at which
// repeats are allowed anyway.
TEST(PasswordGeneratorTest, SetsOfOneRepeatedCharacterEndWithTheKernelSource) {
  struct Case {
    std::string custom;
    std::string exclude;
    std::string pattern;
    std::string expected;
  };
  const Case cases[] = {
      {"aaa", "", "", std::string(64, 'a')},
      {"zzzzzzzz", "z", "", std::string(64, 'z')},
      {"€€€", "", "",
       [] {
         std::string s;
         for (int i = 0; i < 64; ++i) s += "€";
         return s;
       }()},
      {"qqq", "", "CCCC", std::string(64, 'q')},
      {"qqq", "", "\"q\"C", std::string(64, 'q')},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Generate(64, 0, c.custom, c.exclude, c.pattern), c.expected) << c.custom;
  }
}

TEST(PasswordGeneratorTest, KernelSourceKeepsToItsRangeLikeTheRanrotInterface) {
  TSecureRandomRange random;
  EXPECT_EQ(random.Range(5, 5), 5);
  EXPECT_EQ(random.Range(-7, -7), -7);
  // A maximum below the minimum, or a range wider than 31 bits, fails as RanrotRange does.
  EXPECT_EQ(random.Range(1, 0), INT32_MIN);
  EXPECT_EQ(random.Range(INT32_MIN, INT32_MAX), INT32_MIN);
  // This range has 2^31 + 1 values, one more than the widest one accepted, so it pins the limit
  // exactly.
  EXPECT_EQ(random.Range(-1, INT32_MAX), INT32_MIN);
  bool low_half = false;
  bool high_half = false;
  std::set<int32_t> small;
  for (int i = 0; i < 2000; ++i) {
    const int32_t wide = random.Range(0, INT32_MAX);  // 2^31 values, the widest range
    ASSERT_GE(wide, 0);
    (wide < (1 << 30) ? low_half : high_half) = true;
    const int32_t v = random.Range(-3, 3);
    ASSERT_GE(v, -3);
    ASSERT_LE(v, 3);
    small.insert(v);
  }
  // Both halves being hit shows that the highest of the 31 bits varies; a fair source misses one
  // half in 2000 draws with a chance of 2^-1999.
  EXPECT_TRUE(low_half && high_half);
  EXPECT_EQ(small.size(), 7u);
}

}  // namespace
}  // namespace pelorin
