// The line format of export files: quoting of delimiters, quotes, line breaks and white space at
// the ends, and the one-line escape of text files.
#include "reports/export/export_format.h"

#include <gtest/gtest.h>

#include <string>

namespace pelorin {
namespace {

TEST(ExportFormatTest, FieldsAreQuotedAndEscapedByTheFileKind) {
  struct Case {
    const char* delimiter;
    bool csv;
    std::string value;
    std::string written;
  };
  const Case cases[] = {
      {";", true, "a;b", "\"a;b\""},
      {";", false, "a;b", "\"a;b\""},
      {",", true, "a;b", "a;b"},
      {",", true, "say \"hi\"", "\"say \"\"hi\"\"\""},
      // A ".csv" value keeps its line breaks, CR, LF and CR LF, inside quotes.
      {",", true, "cr\ronly", "\"cr\ronly\""},
      {",", true, "x\r\ny", "\"x\r\ny\""},
      {",", true, "x\ny", "\"x\ny\""},
      {",", true, "\r\n", "\"\r\n\""},
      // White space at either end is quoted, so that a reader's trimming leaves it.
      {",", true, " pw", "\" pw\""},
      {",", true, "pw\t", "\"pw\t\""},
      {",", false, " ", "\" \""},
      {",", false, "x\n", "\"x\\n\""},
      {",", true, "in side", "in side"},
      {",", true, "back\\slash", "back\\slash"},
      // Text files keep every value on one line.
      {",", false, "x\r\ny", "x\\r\\ny"},
      {",", false, "back\\slash", "back\\\\slash"},
      {",", false, "\\n", "\\\\n"},
      {",", false, "say \"hi\"", "\"say \"\"hi\"\"\""},
      // The delimiter text is looked for as a whole.
      {"::", true, "a:b", "a:b"},
      {"::", true, "a::b", "\"a::b\""},
      {"\t", false, "a\tb", "\"a\tb\""},
      {",", true, "", ""},
      {"|", true, "a|b", "\"a|b\""},
      // The delimiter is looked for in the escaped form.
      {"n", false, "a\nb", "\"a\\nb\""},
      // Longer values are looked through in pieces: a character that matters is found wherever
      // it lies, in the last, overlapping piece too.
      {",", true, "abcdefghij\nk", "\"abcdefghij\nk\""},
      {",", true, "abcdefghijklmn,o", "\"abcdefghijklmn,o\""},
      {",", true, std::string(17, 'a') + "\"", "\"" + std::string(17, 'a') + "\"\"\""},
      {",", true, std::string(20, 'a') + "\"" + std::string(19, 'b'),
       "\"" + std::string(20, 'a') + "\"\"" + std::string(19, 'b') + "\""},
      {",", false, std::string(30, 'x') + "\\yz", std::string(30, 'x') + "\\\\yz"},
      {",", true, std::string(33, 'x'), std::string(33, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    TExportWriter writer({c.delimiter, c.csv}, {});
    writer.WriteExportField("first", true);
    writer.WriteExportField(c.value, false);
    writer.EndLine();
    EXPECT_EQ(writer.Text(), "first" + std::string(c.delimiter) + c.written + "\r\n");
  }
}

TEST(ExportFormatTest, DelimiterWordAndFileKind) {
  EXPECT_EQ(ExportDelimiter("Tab"), "\t");
  EXPECT_EQ(ExportDelimiter("tAB"), "\t");
  EXPECT_EQ(ExportDelimiter("Tabs"), "Tabs");
  EXPECT_EQ(ExportDelimiter("|"), "|");
  EXPECT_TRUE(IsCsvFileName("/tmp/out.CSV"));
  EXPECT_TRUE(IsCsvFileName("out.csv"));
  EXPECT_FALSE(IsCsvFileName("out.txt"));
  EXPECT_FALSE(IsCsvFileName("/tmp/dir.csv/out"));
  EXPECT_FALSE(IsCsvFileName("csv"));
}

}  // namespace
}  // namespace pelorin
