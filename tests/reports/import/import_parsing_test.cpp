// Reading import files: lines and fields as the export writes them (quotes, doubled quotes,
// embedded delimiters and line breaks, backslash escapes of text files), the grid's rows with
// folder and title lines, the encodings a file may come in, and the limits on hostile files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crypto/exception.h"
#include "reports/import/import_file_text.h"
#include "reports/import/import_line_split.h"
#include "reports/import/import_table.h"
#include "support/folder_test.h"

namespace pelorin {
namespace {

std::vector<std::string> Fields(std::string_view line, std::string_view delimiter,
                                TImportEscapes escapes = TImportEscapes::kBackslash) {
  std::vector<std::string> out;
  TImportLineSplitter splitter(line, delimiter, escapes);
  std::string field;
  while (!splitter.Done()) {
    splitter.Next(field);
    out.push_back(field);
  }
  return out;
}

std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> out;
  TImportLines lines(text);
  std::string_view line;
  while (lines.Next(line)) out.emplace_back(line);
  return out;
}

using V = std::vector<std::string>;

TEST(ImportParsingTest, LinesEndAtCrOrCrLfAndKeepBareLineFeeds) {
  EXPECT_EQ(Lines("a\r\nb\rc"), (V{"a", "b", "c"}));
  EXPECT_EQ(Lines("a\r\n\r\nb\r\n"), (V{"a", "", "b"}));
  // A file that ends its lines with LF alone is one line.
  EXPECT_EQ(Lines("a\nb\nc\n"), (V{"a\nb\nc\n"}));
  EXPECT_EQ(Lines("x\r\r\ny"), (V{"x", "", "y"}));
  EXPECT_EQ(Lines(""), V{});
}

TEST(ImportParsingTest, FieldsOfALine) {
  struct Case {
    const char* line;
    const char* delimiter;
    V fields;
  } cases[] = {
      {"a;b;c", ";", {"a", "b", "c"}},
      {"a;;", ";", {"a", "", ""}},
      {"\"a;b\";c", ";", {"a;b", "c"}},
      {"\"say \"\"hi\"\"\";x", ";", {"say \"hi\"", "x"}},
      // Doubled quotes count only inside a quoted field.
      {"a\"\"b;c", ";", {"a\"\"b", "c"}},
      // The quoted part may be followed by more text before the delimiter.
      {"\"a;b\"c;d", ";", {"\"a;b\"c", "d"}},
      // An unclosed quote runs to the end of the line.
      {"\"open;rest", ";", {"\"open;rest"}},
      {"\"", ";", {"\""}},
      {"\"\"", ";", {""}},
      // A delimiter of several characters, and the word Tab as the box shows it.
      {"a::b::\"c::d\"", "::", {"a", "b", "c::d"}},
      {"a\tb", "\t", {"a", "b"}},
      // A quote as delimiter: fields are not unquoted by it.
      {"a\"b", "\"", {"a", "b"}},
      {"whole line", "", {"whole line"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Fields(c.line, c.delimiter), c.fields) << c.line;
  }
  EXPECT_EQ(ImportDelimiter("TAB"), "\t");
  EXPECT_EQ(ImportDelimiter("|"), "|");
}

TEST(ImportParsingTest, LineBreaksAndBackslashesInValues) {
  struct Case {
    const char* field;
    TImportEscapes escapes;
    const char* value;
  } cases[] = {
      // The bare LF the export leaves in a value becomes CR LF again.
      {"\"x\ny\"", TImportEscapes::kNone, "x\r\ny"},
      {"x\\r\\ny", TImportEscapes::kBackslash, "x\r\ny"},
      {"C:\\\\dir", TImportEscapes::kBackslash, "C:\\dir"},
      // A doubled backslash before n stays a backslash and the letter n.
      {"a\\\\nb", TImportEscapes::kBackslash, "a\\nb"},
      {"a\\tb\\", TImportEscapes::kBackslash, "a\\tb\\"},
      // A control byte in the text is kept as it is.
      {"a\x01"
       "b",
       TImportEscapes::kBackslash,
       "a\x01"
       "b"},
      // A ".csv" export does not escape backslashes, so its values keep them.
      {"C:\\new\\\\x", TImportEscapes::kNone, "C:\\new\\\\x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Fields(c.field, ";", c.escapes), V{c.value}) << c.field;
  }
  EXPECT_EQ(ImportEscapesForFile("/tmp/a.CSV"), TImportEscapes::kNone);
  EXPECT_EQ(ImportEscapesForFile("/tmp/a.txt"), TImportEscapes::kBackslash);
  EXPECT_EQ(ImportEscapesForFile("/tmp/x.csv/file"), TImportEscapes::kBackslash);
}

TEST(ImportParsingTest, TheGridOfAnExportWithFolderAndTitleLines) {
  const std::string text =
      "Title;Password\r\n"
      ">>>\r\n"
      "Mail;\"p;1\"\r\n"
      "   \r\n"
      "\r\n"
      "[Work\\Bank]\r\n"
      "\"[Odd;name]\"\r\n"
      "Ragged;x;extra\r\n"
      "[]\r\n"
      " only \r\n";
  const TImportTable t = BuildImportTable(text, ";", TImportEscapes::kNone);
  ASSERT_EQ(t.RowCount(), 8);  // blank lines are no rows
  EXPECT_EQ(t.ColumnCount(), 3);
  const std::vector<TImportRowKind> kinds = {TImportRowKind::kNotData, TImportRowKind::kNotData,
                                             TImportRowKind::kData,    TImportRowKind::kFolder,
                                             TImportRowKind::kFolder,  TImportRowKind::kData,
                                             TImportRowKind::kData,    TImportRowKind::kData};
  for (int32_t row = 0; row < t.RowCount(); ++row) {
    EXPECT_EQ(t.RowKind(row), kinds[static_cast<size_t>(row)]) << row;
  }
  EXPECT_EQ(t.Cell(2, 1), "p;1");
  EXPECT_EQ(t.Cell(2, 2), "");  // a row without that column has an empty cell
  EXPECT_EQ(t.FolderPath(3), "Work\\Bank");
  // A folder line the export had to quote is still a folder line.
  EXPECT_EQ(t.FolderPath(4), "Odd;name");
  EXPECT_EQ(t.Cell(5, 2), "extra");
  EXPECT_EQ(t.Cell(7, 0), "only");  // cells are trimmed
  EXPECT_EQ(t.Cell(7, 5), "");
}

TEST(ImportParsingTest, HostileGridsFailWithAClearError) {
  TImportLimits limits;
  limits.max_columns = 4;
  limits.max_cells = 10;
  EXPECT_NO_THROW(BuildImportTable("a,b,c,d", ",", TImportEscapes::kNone, limits));
  try {
    BuildImportTable("a,b,c,d,e", ",", TImportEscapes::kNone, limits);
    ADD_FAILURE() << "five columns were taken";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "The file has more than 4 columns and cannot be imported.");
  }
  try {
    BuildImportTable("a\rb\rc\rd\re\rf\rg\rh\ri\rj\rk", ",", TImportEscapes::kNone, limits);
    ADD_FAILURE() << "eleven values were taken";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "The file holds more than 10 values and cannot be imported.");
  }
  // A line of delimiters only is refused by the default limit without building a huge grid.
  EXPECT_THROW(BuildImportTable(std::string(100000, ','), ",", TImportEscapes::kNone), Exception);
}

TEST(ImportParsingTest, EncodingsOfTheFile) {
  struct Case {
    std::string bytes;
    TImportEncoding encoding;
    std::string text;
  } cases[] = {
      {"Caf\xC3\xA9", TImportEncoding::kUtf8, "Caf\xC3\xA9"},
      {"\xEF\xBB\xBFTitle", TImportEncoding::kUtf8Bom, "Title"},
      {std::string("\xFF\xFEh\0\xE9\0", 6), TImportEncoding::kUtf16Le, "h\xC3\xA9"},
      {std::string("\xFE\xFF\0h\x20\xAC", 6), TImportEncoding::kUtf16Be, "h\xE2\x82\xAC"},
      // Not UTF-8: the Windows ANSI text of older exports (0x80 is the euro sign there).
      {"Caf\xE9 \x80", TImportEncoding::kAnsi, "Caf\xC3\xA9 \xE2\x82\xAC"},
  };
  for (const Case& c : cases) {
    const TImportText decoded = DecodeImportBytes(c.bytes);
    EXPECT_EQ(decoded.encoding, c.encoding) << c.text;
    EXPECT_EQ(decoded.text, c.text);
  }
}

class ImportFileTest : public testing::FolderTest {};

TEST_F(ImportFileTest, ReadsAFileAndRefusesTooLargeMissingOrSpecialOnes) {
  const std::string path = root_ + "/in.csv";
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("a;b\r\nc;d\r\n", f);
    std::fclose(f);
  }
  EXPECT_EQ(ReadImportFile(path).text, "a;b\r\nc;d\r\n");
  try {
    ReadImportFile(path, 5);
    ADD_FAILURE() << "the limit was not kept";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()),
              "The file '" + path + "' is larger than 32 MB and cannot be imported.");
  }
  EXPECT_THROW(ReadImportFile(root_ + "/missing.csv"), Exception);
  // A directory or a device is refused at once, never read or waited on.
  EXPECT_THROW(ReadImportFile(root_), Exception);
  EXPECT_THROW(ReadImportFile("/dev/zero"), Exception);
}

}  // namespace
}  // namespace pelorin
