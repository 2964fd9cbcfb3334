// Reading import files: lines and fields as the export writes them (quotes, doubled quotes,
// embedded delimiters and line breaks, backslash escapes of text files), the grid's rows with
// folder and title lines, the encodings a file may come in, and the limits on hostile files.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "crypto/exception.h"
#include "reports/import/import_file_layout.h"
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
  TImportLines lines(text, ";");
  std::string_view line;
  while (lines.Next(line)) out.emplace_back(line);
  return out;
}

using V = std::vector<std::string>;

TEST(ImportParsingTest, LinesEndAtCrLfCrOrLfOutsideQuotes) {
  EXPECT_EQ(Lines("a\r\nb\rc"), (V{"a", "b", "c"}));
  EXPECT_EQ(Lines("a\r\n\r\nb\r\n"), (V{"a", "", "b"}));
  // What most programs of the system write: lines that end with LF alone.
  EXPECT_EQ(Lines("a\nb\nc\n"), (V{"a", "b", "c"}));
  EXPECT_EQ(Lines("x\r\r\ny\n\nz"), (V{"x", "", "y", "", "z"}));
  EXPECT_EQ(Lines(""), V{});
  // A quoted field holds line breaks of every kind; it opens at the start of a line or after a
  // delimiter, and "" inside it is a quote.
  EXPECT_EQ(Lines("a;\"x\r\ny\ny\rz\";b\r\nnext"), (V{"a;\"x\r\ny\ny\rz\";b", "next"}));
  EXPECT_EQ(Lines("\"say \"\"\r\n\"\"\"\n2"), (V{"\"say \"\"\r\n\"\"\"", "2"}));
  // A quote inside a field opens nothing; one never closed up to the end of the text neither.
  EXPECT_EQ(Lines("a\"b\nc\"d\n"), (V{"a\"b", "c\"d"}));
  EXPECT_EQ(Lines("a\n\"open\nrest\n"), (V{"a", "\"open", "rest"}));
  EXPECT_EQ(Lines("\"open\n\"x\ny\"\"\n"), (V{"\"open\n\"x", "y\"\""}));
  // A delimiter that holds a quote leaves quotes alone.
  TImportLines quoted("\"a\nb\"", "\"");
  std::string_view line;
  ASSERT_TRUE(quoted.Next(line));
  EXPECT_EQ(line, "\"a");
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
      // A value keeps its own line breaks.
      {"\"x\ny\"", TImportEscapes::kNone, "x\ny"},
      {"\"x\r\ny\rz\"", TImportEscapes::kNone, "x\r\ny\rz"},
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
      " only \r\n"
      "\"  kept  \"; \" x\" ;\"\t\"\n";
  const TImportTable t = BuildImportTable(text, ";", TImportEscapes::kNone);
  ASSERT_EQ(t.RowCount(), 9);  // blank lines are no rows
  EXPECT_EQ(t.ColumnCount(), 3);
  const std::vector<TImportRowKind> kinds = {
      TImportRowKind::kNotData, TImportRowKind::kNotData, TImportRowKind::kData,
      TImportRowKind::kFolder,  TImportRowKind::kFolder,  TImportRowKind::kData,
      TImportRowKind::kData,    TImportRowKind::kData,    TImportRowKind::kData};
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
  // ... unless quoted: what stands in quotes is the value.
  EXPECT_EQ(t.Cell(8, 0), "  kept  ");
  EXPECT_EQ(t.Cell(8, 1), "\" x\"");
  EXPECT_EQ(t.Cell(8, 2), "\t");
}

TEST(ImportParsingTest, TheDelimiterThatSplitsTheFirstLinesAlike) {
  const V shown = {",", ";", "Tab", "|"};
  std::string long_file;
  for (int i = 0; i < kDelimiterSampleLines; ++i) long_file += "a;b\r\n";
  long_file += "ragged later\r\n";
  struct Case {
    std::string text;
    const char* current;
    std::optional<std::string> found;
  } cases[] = {
      {"a;b;c\r\n1;2;3\r\n", ",", ";"},
      // Title end and folder lines hold no delimiter; quoted delimiters and breaks are values.
      {"Title,URL\n>>>\n\n[Folder]\n\"a,b\",c\n", ";", ","},
      {"a\tb\n\"x\ny\"\tz\n", ",", "Tab"},
      {"a|b\nc|d\n", ",", "|"},
      {long_file, ",", ";"},
      // Lines split unalike, or not at all: none.
      {"a;b\nc\n", ",", std::nullopt},
      {"abc\ndef\n", ";", std::nullopt},
      {"", ";", std::nullopt},
      // Of two that split alike, the one that makes more fields; the current one among equals.
      {"a,b;c;d\ne,f;g;h\n", ",", ";"},
      {"a,b;c\nd,e;f\n", ";", ";"},
      {"a,b;c\nd,e;f\n", "|", ","},
      {"a,b;c\nd,e;f\n", "tab", ","},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindImportDelimiter(c.text, shown, c.current), c.found) << c.text;
  }
}

TEST(ImportParsingTest, TheTitleLineOfAFile) {
  const V fields = {"Title", "User name", "Password", "Modified"};
  struct Case {
    const char* text;
    int32_t row;
  } cases[] = {
      {"Title;Password\r\n>>>\r\nMail;m\r\n", 0},
      {"\r\n[Folder]\r\nAnything;at all\r\n>>>\r\nx;y\r\n", 1},
      // Without ">>>": a first line most of whose cells name fields, in any letter case.
      {"title;MODIFIED;Notes\r\nMail;01/01/2020;n\r\n", 0},
      {"Password\r\nsecret\r\n", 0},
      {"Title;Notes;Other\r\nMail;n;o\r\n", -1},
      {"Mail;m\r\nVPN;v\r\n", -1},
      {">>>\r\nMail;m\r\n", -1},
      {"[Title]\r\nMail;m\r\n", -1},
      {"", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindImportTitleRow(BuildImportTable(c.text, ";", TImportEscapes::kNone), fields),
              c.row)
        << c.text;
  }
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
