/*
 * Checks the text helpers: comparison without regard to case, locale-aware ordering and its sort
 * keys, UTF-8 repair and conversion, integer parsing and the filling of format places. Most tests
 * walk a table of inputs and expected results, with the input added to the failure message. The
 * sort key test takes AnsiCompareText as its reference, so a fault there shows up in both places.
 */
#include "platform/text_time/text.h"

#include <gtest/gtest.h>

#include "platform/text_time/number_text.h"

namespace pelorin {
namespace {

TEST(TextTest, CaseInsensitiveNames) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  // Folding can change the number of characters: "ß" matches "SS", so a check that compares
  // lengths first would break the "Straße" case. Accents still count, which keeps "Ärger" and
  // "Arger" apart.
  const Case cases[] = {
      {"Options", "OPTIONS", true},
      {"Sync\\Targets", "sync\\TARGETS", true},
      {"Straße", "STRASSE", true},
      {"Ärger", "äRGER", true},
      {"Ärger", "Arger", false},
      {"abc", "abd", false},
      {"", "", true},
      {"a", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SameText(c.a, c.b), c.same) << c.a << " / " << c.b;
  }
  // In byte order "B" (0x42) would come before "a" (0x61); ignoring case puts apple first.
  EXPECT_LT(CompareText("apple", "Banana"), 0);
  EXPECT_GT(CompareText("b", "A"), 0);
  EXPECT_TRUE(StartsWithText("Software\\Policies\\X", "SOFTWARE\\policies"));
  EXPECT_TRUE(StartsWithText("ÄÖÜ und mehr", "äöü"));
  EXPECT_FALSE(StartsWithText("Soft", "Software"));
  EXPECT_EQ(FoldCase("MiXeD"), "mixed");
}

TEST(TextTest, LocaleAwareComparisonIgnoresCaseButNotAccents) {
  EXPECT_EQ(AnsiCompareText("record", "RECORD"), 0);
  EXPECT_LT(AnsiCompareText("apple", "Banana"), 0) << "unlike byte order";
  // The accent decides only between texts that are otherwise alike, and the plain letter comes
  // first.
  EXPECT_LT(AnsiCompareText("resume", "résumé"), 0);
  EXPECT_NE(AnsiCompareStr("record", "RECORD"), 0);
  EXPECT_TRUE(AnsiSameText("Ölfeld", "ÖLFELD"));
  EXPECT_EQ(AnsiUpperCase("straße"), "STRASSE");
  EXPECT_EQ(AnsiLowerCase("ÄBC"), "äbc");
}

TEST(TextTest, SortKeysOrderTextsAsTheLocaleAwareComparison) {
  // The list mixes texts that differ only in case or accent, digits, a trailing space, an invalid
  // byte and the replacement character. The literals are split after the escapes because a
  // following "b" would be read as another hex digit.
  const std::string texts[] = {"",
                               "a",
                               "A",
                               "ab",
                               "apple",
                               "Banana",
                               "resume",
                               "résumé",
                               "Résumé",
                               "record 10",
                               "record 9",
                               "Ölfeld",
                               "ÖLFELD",
                               "zebra",
                               "Zürich",
                               "a\xff"
                               "b",
                               "a\xef\xbf\xbd"
                               "b",
                               "😀",
                               "1",
                               "01",
                               "record",
                               "record "};
  // Only the signs are compared, since the size of a comparison result has no meaning.
  const auto sign = [](int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); };
  // Both keys are used again for text after text, so AnsiTextSortKey has to replace the old
  // contents and not append to them.
  WipingString key_a;
  WipingString key_b;
  for (const std::string& a : texts) {
    ASSERT_TRUE(AnsiTextSortKey(a, key_a));
    for (const std::string& b : texts) {
      ASSERT_TRUE(AnsiTextSortKey(b, key_b));
      EXPECT_EQ(sign(key_a.compare(key_b)), sign(AnsiCompareText(a, b))) << a << " / " << b;
    }
  }
}

TEST(TextTest, Utf8Helpers) {
  EXPECT_TRUE(IsValidUtf8("äöü €"));
  // These are two Latin-1 letters: 0xE4 opens a three-byte sequence, and 0xF6 cannot continue it.
  EXPECT_FALSE(IsValidUtf8("\xe4\xf6"));
  EXPECT_FALSE(IsValidUtf8("\xC0\xAF"));  // overlong "/"
  // The invalid byte becomes U+FFFD (EF BF BD), and the letters around it stay.
  EXPECT_EQ(ToValidUtf8("a\xff"
                        "b"),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16("Grüße 😀")), "Grüße 😀");
  // A character above U+FFFF takes a surrogate pair, two UTF-16 units.
  EXPECT_EQ(Utf8ToUtf16("😀").size(), 2u);
  EXPECT_EQ(TrimAscii(" \t x y \r\n"), "x y");
  EXPECT_EQ(Utf8CharacterCount(""), 0u);
  // Characters are counted, not bytes or UTF-16 units: this text has 7 characters in 12 bytes.
  EXPECT_EQ(Utf8CharacterCount("Grüße 😀"), 7u);
  EXPECT_EQ(Utf8CharacterCount("\xD0\xBF\xD0\xB0\xD1\x80\xD0\xBE"), 4u);
}

TEST(TextTest, IntegersAsSettingsReadThem) {
  struct Case {
    const char* text;
    std::optional<int32_t> any;
    std::optional<int32_t> decimal;
  };
  // ParseInt32 also reads hexadecimal after "$" or "0x", which ParseDecimalInt32 refuses.
  // Hexadecimal may use all 32 bits, so 0xFFFFFFFF is -1, while the decimal 2147483648 is one too
  // large and gives no value. Spaces around a number are accepted, spaces inside it are not.
  const Case cases[] = {
      {"3", 3, 3},
      {" -125 ", -125, -125},
      {"+7", 7, 7},
      {"2147483647", 2147483647, 2147483647},
      {"-2147483648", INT32_MIN, INT32_MIN},
      {"2147483648", std::nullopt, std::nullopt},
      {"$1F", 31, std::nullopt},
      {"0xFFFFFFFF", -1, std::nullopt},
      {"0x123456789", std::nullopt, std::nullopt},
      {"3x", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {"-", std::nullopt, std::nullopt},
      {"1 2", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseInt32(c.text), c.any) << c.text;
    EXPECT_EQ(ParseDecimalInt32(c.text), c.decimal) << c.text;
  }
}

TEST(TextTest, FormatTextFillsThePlacesInOrder) {
  struct Case {
    const char* format;
    // The list and its views own nothing. They stay valid here because the table is initialized in
    // place from literals; assigning a list to a Case later would leave it dangling.
    std::initializer_list<std::string_view> args;
    const char* expected;
  };
  // Arguments are texts for "%d" as well. In "%x %s 50%" the "%x" uses up no argument, so "a" goes
  // to "%s". In "%%s" the first two characters are taken as a pair, which leaves a plain "s".
  const Case cases[] = {
      {"Delete folder '%s' ?", {"Mail"}, "Delete folder 'Mail' ?"},
      {"%s of %d", {"3", "7"}, "3 of 7"},
      // Too few arguments: the places without one stay empty.
      {"%s and %s", {"one"}, "one and "},
      {"Error during backup operation.\r%s", {}, "Error during backup operation.\r"},
      // Arguments beyond the places are not used.
      {"'%s'", {"a", "b"}, "'a'"},
      {"no place", {"a"}, "no place"},
      // "%%" is one "%"; a "%" before anything else, or at the end, stays.
      {"100%% of %s", {"x"}, "100% of x"},
      {"%x %s 50%", {"a"}, "%x a 50%"},
      {"%%s", {"a"}, "%s"},
      // An argument is never read as a format.
      {"Name: %s!", {"%s%d%%"}, "Name: %s%d%%!"},
      {"%s|%s", {"%s", "b"}, "%s|b"},
      {"", {"a"}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatText(c.format, c.args), c.expected) << c.format;
  }
}

}  // namespace
}  // namespace pelorin
