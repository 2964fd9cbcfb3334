#pragma once

// Cutting an imported text into lines and a line into fields, as the export writes them: fields
// separated by a delimiter text, a field in double quotes when it holds the delimiter, a quote
// (doubled inside), a line break or white space at its ends; in text files line breaks and
// backslashes escaped with a backslash. Pure text work, no GUI.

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

// Whether a field that starts with a double quote is read as quoted: not when the delimiter
// holds a double quote itself.
bool ImportQuotesFields(std::string_view delimiter);

// The lines of a text: a line ends at CR LF, CR or LF, or at the end of the text. A field that
// starts with a double quote (at the start of the line or after a delimiter) runs to its closing
// quote, and the line breaks inside it belong to its value; a quote that is never closed up to
// the end of the text opens no such field. Call Next until it returns false.
class TImportLines {
 public:
  TImportLines(std::string_view text, std::string_view delimiter)
      : text_(text), delimiter_(delimiter), quotes_(ImportQuotesFields(delimiter)) {}
  [[nodiscard]] bool Next(std::string_view& line);

 private:
  // The end of the quoted field that opens at `quote` (one past its closing quote), or npos when
  // no closing quote follows.
  size_t QuotedEnd(size_t quote) const;

  std::string_view text_;
  std::string_view delimiter_;
  bool quotes_;
  size_t pos_ = 0;
};

// The fields of one line, one per call of Next (SplitImportLine): an empty delimiter makes the
// whole line one field. After the last field Done() is true and Next gives empty fields.
class TImportLineSplitter {
 public:
  TImportLineSplitter(std::string_view line, std::string_view delimiter, TImportEscapes escapes)
      : line_(line), delimiter_(delimiter), escapes_(escapes) {}
  // The next field, unquoted and unescaped, into `field` (its memory is reused). Line breaks
  // inside a value are kept as they are.
  void Next(std::string& field);
  bool Done() const { return done_; }
  // Whether the last field was in double quotes (its value is then exactly what they held).
  bool Quoted() const { return quoted_; }

 private:
  std::string_view line_;
  std::string_view delimiter_;
  TImportEscapes escapes_;
  size_t pos_ = 0;
  bool done_ = false;
  bool quoted_ = false;
};

}  // namespace pelorin
