#include "integration/browsers/registration_text.h"

#include <gtest/gtest.h>

namespace pelorin::browsers {
namespace {

TEST(RegistrationTextTest, DeletingALineTakesOneLineBreakWithIt) {
  const struct {
    const char* text;
    size_t position;
    const char* after;
    NextLine next;
  } cases[] = {
      {"one\ntwo\nthree", 5, "one\nthree", 4},
      {"one\r\ntwo\r\nthree", 6, "one\r\nthree", 5},
      {"first\nsecond", 2, "second", 0},  // the next line starts at the text's start
      {"one\ntwo", 5, "one\n", std::nullopt},
      {"one\rtwo\r", 4, "one\r\r", 4},  // a lone CR ends the line but stays
      {"abc", 7, "abc", std::nullopt},  // past the end: nothing changes
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    EXPECT_EQ(DeleteLineAt(text, c.position), c.next) << c.text;
    EXPECT_EQ(text, c.after) << c.text;
  }
}

TEST(RegistrationTextTest, TheLineHoldingAFragmentGoesWhateverTheLettersCase) {
  std::string text = "skin,install,url,x\nCONTENT,Install,URL,resource:/chrome/ostrevan/\nend\n";
  const auto found = RemoveLineContaining(text, kInstalledChromeLine);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(text, "skin,install,url,x\nend\n");
  // On the first line the next line starts at 0, which still counts as found.
  std::string first = "content,install,url,resource:/chrome/ostrevan/\nrest\n";
  EXPECT_EQ(RemoveLineContaining(first, kInstalledChromeLine), NextLine(0));
  std::string absent = "nothing here\n";
  EXPECT_FALSE(RemoveLineContaining(absent, kInstalledChromeLine).has_value());
  EXPECT_EQ(absent, "nothing here\n");
}

TEST(RegistrationTextTest, ADescriptionElementGoesWithAllItsLines) {
  std::string text =
      "<RDF:Seq>\n"
      "  <RDF:Description RDF:about=\"urn:mozilla:package:ostrevan\"\n"
      "                   c:baseURL=\"jar:x\"\n"
      "                   c:name=\"ostrevan\"/>\n"
      "  <RDF:Description RDF:about=\"urn:mozilla:package:other\" c:name=\"other\"/>\n"
      "</RDF:Seq>\n";
  EXPECT_TRUE(RemoveElement(text, kDescriptionStart));
  EXPECT_EQ(text,
            "<RDF:Seq>\n"
            "  <RDF:Description RDF:about=\"urn:mozilla:package:other\" c:name=\"other\"/>\n"
            "</RDF:Seq>\n");
}

TEST(RegistrationTextTest, AOneLineElementLeavesTheElementAfterIt) {
  std::string text =
      "<RDF:Description RDF:about=\"urn:mozilla:package:ostrevan\" c:name=\"o\"/>\n"
      "<RDF:Description RDF:about=\"urn:mozilla:package:other\"\n"
      "   c:name=\"other\"/>\n";
  EXPECT_TRUE(RemoveElement(text, kDescriptionStart));
  EXPECT_EQ(text,
            "<RDF:Description RDF:about=\"urn:mozilla:package:other\"\n"
            "   c:name=\"other\"/>\n");
  EXPECT_FALSE(RemoveElement(text, kDescriptionStart));
}

TEST(RegistrationTextTest, TheRegistrationLineIsAppendedOnce) {
  const struct {
    const char* text;
    const char* after;
  } cases[] = {
      {"", "\nline\n"},  // an empty or missing file starts with an empty line
      {"a\n", "a\nline\n"},
      {"a", "a\nline\n"},  // a last line without its line feed gets one first
      {"a\nline\nb\n", "a\nline\nb\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WithRegistrationLine(c.text, "line"), c.after) << c.text;
  }
}

}  // namespace
}  // namespace pelorin::browsers
