#pragma once

// Cutting an imported text into lines and a line into fields, as the export writes them: fields
// separated by a delimiter text, a field in double quotes when it holds the delimiter, a quote
// (doubled inside) or a line feed; in text files line breaks and backslashes escaped with a
// backslash. Pure text work, no GUI.

#include <cstddef>
#include <string>
#include <string_view>

namespace pelorin {

// How a field's backslashes are read: a text file escapes "\" as "\\", LF as "\n" and CR as
// "\r"; a ".csv" file keeps backslashes as they are (its line breaks are bare LFs).
enum class TImportEscapes : uint8_t { kBackslash, kNone };

// The escapes of a file by its name: none for ".csv" (any letter case), backslash otherwise.
TImportEscapes ImportEscapesForFile(std::string_view file_name);

// The delimiter a box text stands for: "Tab" (any letter case) is one TAB character.
std::string ImportDelimiter(std::string_view box_text);

// The lines of a text: a line ends at a CR, which may be followed by one LF, or at the end of
// the text. A LF that follows no CR stays inside its line. Call Next until it returns false.
class TImportLines {
 public:
  explicit TImportLines(std::string_view text) : text_(text) {}
  [[nodiscard]] bool Next(std::string_view& line);

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

// The fields of one line, one per call of Next (SplitImportLine): an empty delimiter makes the
// whole line one field. After the last field Done() is true and Next gives empty fields.
class TImportLineSplitter {
 public:
  TImportLineSplitter(std::string_view line, std::string_view delimiter, TImportEscapes escapes)
      : line_(line), delimiter_(delimiter), escapes_(escapes) {}
  // The next field, unquoted and unescaped, into `field` (its memory is reused).
  void Next(std::string& field);
  bool Done() const { return done_; }

 private:
  std::string_view line_;
  std::string_view delimiter_;
  TImportEscapes escapes_;
  size_t pos_ = 0;
  bool done_ = false;
};

}  // namespace pelorin
