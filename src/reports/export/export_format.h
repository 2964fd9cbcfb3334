#pragma once

// The line format of export files: fields joined by the delimiter text, quoted where the value
// holds the delimiter, a double quote or a line break or begins or ends with white space (or,
// alone on its line, would read as a folder line or ">>>"), and kept on one line outside ".csv"
// files. Lines end with CR LF; the text is UTF-8 without byte-order mark. The import reads every
// value back as it was.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "database/items/record_display_texts.h"
#include "platform/memory/wiping_allocator.h"
#include "reports/columns/modified_by_text.h"

namespace pelorin {

class TPwdBase;
class TPwdField;
class TPwdFieldsList;
class TPwdFolder;
class TPwdPassword;
class TzqColumn;

// The word the delimiter box shows for a TAB.
inline constexpr const char kTabDelimiterWord[] = "Tab";

// How values are written.
struct TExportFormat {
  // The text between fields (already a TAB character where the box shows "Tab").
  std::string delimiter = ",";
  // A ".csv" file: a value with line breaks keeps them (CR, LF and CR LF) inside its quotes.
  // Other files escape every value onto one line ("\" -> "\\", LF -> "\n", CR -> "\r").
  bool csv = false;
};

// The delimiter the box's text stands for: "Tab" in any letter case is one TAB character,
// anything else stands for itself.
std::string ExportDelimiter(std::string_view shown);
// The file name's extension is ".csv" in any letter case.
bool IsCsvFileName(std::string_view file_name);

// The name that a "modified by" value (a GUID in its first 16 bytes) stands for.
using TExportUserNamer = TUserNamer;

// Whether a line of one field with this value is read as a folder line ("[", a path, "]") or as
// the line ">>>" that ends the titles.
bool ReadsAsMarkerLine(std::string_view value);

// Builds the bytes of an export file line by line, in memory that is wiped when it is released
// (the text holds the values in clear), also when it grows.
class TExportWriter {
 public:
  TExportWriter(TExportFormat format, TExportUserNamer user_namer);

  // One field: the delimiter before it unless it is the first of its line, then the value in
  // the file's form.
  void WriteExportField(std::string_view value, bool first);
  // A value that is the whole line: in quotes, besides where WriteExportField quotes it, when it
  // would read as a folder line or as the end of the titles (ReadsAsMarkerLine).
  void WriteWholeLineField(std::string_view value);
  void EndLine();
  void EmptyLine() { EndLine(); }
  // The columns' field names on one line, then the line ">>>".
  void WriteTitles(const std::vector<const TzqColumn*>& columns);
  // "[", the folder's path and "]" as one field on a line of its own.
  void WriteFolderLine(const TPwdFolder& folder);
  // One line with the record's display text of each column's field (found by id; a field the
  // record lacks gives an empty field). Values the session may not see are masked as the
  // record list masks them; "modified by" gives the name of the user or group.
  void WriteExportRecord(TPwdPassword& record, const std::vector<const TzqColumn*>& columns);
  // The records written from here on that belong to `folder` and inherit its permissions take
  // the rights asked of the folder once (see TRecordDisplayTexts::BeginFolder).
  void BeginFolder(const TPwdFolder& folder) { texts_.BeginFolder(folder); }
  // The records written from here on are already laid out against their lists, which are not
  // bound to them (see TRecordDisplayTexts::ReadLaidOut): for writers on several threads.
  void ReadLaidOut() { texts_.ReadLaidOut(); }

  // Room for a text of `size` bytes, so that writing up to it does not copy the text again.
  void Reserve(size_t size) { out_.reserve(size); }
  std::string_view Text() const { return out_; }
  // The text written so far; the writer goes on with an empty one.
  WipingString TakeText() {
    WipingString text = std::move(out_);
    out_.clear();
    return text;
  }

 private:
  // Whether the value is written in quotes because of a double quote, a one-character
  // delimiter, a line break (in a ".csv" file) or white space at either end; `escape` is set
  // when a text file must escape it onto one line.
  bool NeedsQuotes(std::string_view value, bool& escape) const;
  void WriteField(std::string_view value, bool first, bool force_quotes);
  // The field of each column in the list (null where it has none), kept from one record to the
  // next while the list, its layout and the columns' ids stay the same.
  const std::vector<TPwdField*>& ColumnFields(const TPwdFieldsList* fields,
                                              const std::vector<const TzqColumn*>& columns);

  TExportFormat format_;
  TExportUserNamer user_namer_;
  WipingString out_;
  WipingString value_;  // reused for each value's file form
  // Each record's values, decrypted once for all its columns.
  TRecordDisplayTexts texts_;
  // Per byte value, the TCharClass bits NeedsQuotes looks for.
  std::array<uint8_t, 256> classes_{};
  // ColumnFields' answer, for the list of that layout and those column ids.
  const TPwdFieldsList* columnFieldsList_ = nullptr;
  uint64_t columnFieldsStamp_ = 0;
  std::vector<int32_t> columnIds_;
  std::vector<TPwdField*> columnFields_;
};

}  // namespace pelorin
