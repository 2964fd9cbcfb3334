#include "reports/export/export_format.h"

#include "database/items/fields.h"
#include "database/items/pwd_folder.h"
#include "database/items/pwd_password.h"
#include "gui/columns/column_model.h"
#include "platform/text_time/text.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pelorin {

namespace {

// The value of a text file on one line: "\" -> "\\", LF -> "\n", CR -> "\r".
void EscapeOntoOneLine(std::string_view value, WipingString& out) {
  out.clear();
  out.reserve(value.size() + 8);
  for (const char c : value) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += c;
    }
  }
}

// The white space a reader trims from a value that is not in quotes.
bool IsTrimmedSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// What a character of a value asks for; a value without any of them is written as it is.
enum TCharClass : uint8_t {
  kPlain = 0,
  kQuote = 1,      // '"', or the delimiter when it is one character
  kLineBreak = 2,  // LF or CR
  kBackslash = 4,
};

// Finds in a value a double quote, the delimiter (one character), a line break or a backslash:
// the characters NeedsQuotes looks for. Sixteen characters are compared at a time where the
// processor can, reading no byte outside the value. Made once for the fields of a record, so
// that what it compares with stays at hand from one field to the next.
class TSpecialFinder {
 public:
  explicit TSpecialFinder(char delimiter)
      : delimiter_(delimiter)
#if defined(__SSE2__)
        ,
        quote_(_mm_set1_epi8('"')),
        single_(_mm_set1_epi8(delimiter)),
        lf_(_mm_set1_epi8('\n')),
        cr_(_mm_set1_epi8('\r')),
        backslash_(_mm_set1_epi8('\\'))
#endif
  {
  }

  char Delimiter() const { return delimiter_; }

  [[gnu::always_inline]] bool Holds(std::string_view value) const {
    const char* p = value.data();
    const size_t n = value.size();
#if defined(__SSE2__)
    if (n >= 8) {
      if (n < 16) return Holds(Load8(p)) || Holds(Load8(p + n - 8));
      size_t at = 0;
      for (; at + 16 <= n; at += 16) {
        if (Holds(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at)))) return true;
      }
      // The last, partial sixteen overlap the ones before.
      return at < n && Holds(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 16)));
    }
#endif
    for (size_t i = 0; i < n; ++i) {
      const char c = p[i];
      if (c == '"' || c == delimiter_ || c == '\n' || c == '\r' || c == '\\') return true;
    }
    return false;
  }

 private:
#if defined(__SSE2__)
  static __m128i Load8(const char* at) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at));
  }
  bool Holds(__m128i v) const {
    const __m128i hits =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote_), _mm_cmpeq_epi8(v, single_)),
                     _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, lf_), _mm_cmpeq_epi8(v, cr_)),
                                  _mm_cmpeq_epi8(v, backslash_)));
    return _mm_movemask_epi8(hits) != 0;
  }
#endif

  char delimiter_;
#if defined(__SSE2__)
  __m128i quote_;
  __m128i single_;
  __m128i lf_;
  __m128i cr_;
  __m128i backslash_;
#endif
};

// Appends a field that needs neither quotes nor escapes (most values) as it is, after the
// one-character delimiter unless it is the first of its line; false, having written nothing,
// for any other.
[[gnu::always_inline]] inline bool AppendPlainField(WipingString& out, const TSpecialFinder& finder,
                                                    std::string_view value, bool first) {
  if (!value.empty() &&
      (IsTrimmedSpace(value.front()) || IsTrimmedSpace(value.back()) || finder.Holds(value))) {
    return false;
  }
  if (!first) out.push_back(finder.Delimiter());
  out += value;
  return true;
}

}  // namespace

std::string ExportDelimiter(std::string_view shown) {
  if (SameText(shown, kTabDelimiterWord)) return "\t";
  return std::string(shown);
}

bool IsCsvFileName(std::string_view file_name) {
  const size_t slash = file_name.find_last_of('/');
  const std::string_view base =
      slash == std::string_view::npos ? file_name : file_name.substr(slash + 1);
  const size_t dot = base.find_last_of('.');
  return dot != std::string_view::npos && SameText(base.substr(dot), ".csv");
}

TExportWriter::TExportWriter(TExportFormat format, TExportUserNamer user_namer)
    : format_(std::move(format)), user_namer_(std::move(user_namer)) {
  classes_.fill(kPlain);
  classes_[static_cast<uint8_t>('"')] |= kQuote;
  if (format_.delimiter.size() == 1) classes_[static_cast<uint8_t>(format_.delimiter[0])] |= kQuote;
  classes_[static_cast<uint8_t>('\n')] |= kLineBreak;
  classes_[static_cast<uint8_t>('\r')] |= kLineBreak;
  classes_[static_cast<uint8_t>('\\')] |= kBackslash;
}

bool ReadsAsMarkerLine(std::string_view value) {
  return (value.size() > 2 && value.front() == '[' && value.back() == ']') || value == ">>>";
}

void TExportWriter::WriteWholeLineField(std::string_view value) {
  WriteField(value, true, ReadsAsMarkerLine(value));
}

void TExportWriter::WriteExportField(std::string_view value, bool first) {
  if (format_.delimiter.size() == 1 &&
      AppendPlainField(out_, TSpecialFinder(format_.delimiter[0]), value, first)) {
    return;
  }
  WriteField(value, first, false);
}

void TExportWriter::WriteField(std::string_view value, bool first, bool force_quotes) {
  if (!first) {
    if (format_.delimiter.size() == 1) {
      out_.push_back(format_.delimiter[0]);
    } else {
      out_ += format_.delimiter;
    }
  }
  std::string_view form = value;
  bool escape = false;
  bool quoted = NeedsQuotes(value, escape) || force_quotes;
  if (escape) {
    EscapeOntoOneLine(value, value_);
    form = value_;
  }
  // The escapes may make a delimiter of several characters (or of a backslash, "n" or "r").
  const std::string& delimiter = format_.delimiter;
  if (!quoted && (escape ? !delimiter.empty() : delimiter.size() > 1)) {
    quoted = form.find(delimiter) != std::string_view::npos;
  }
  if (!quoted) {
    out_ += form;
    return;
  }
  out_ += '"';
  for (size_t start = 0;;) {
    const size_t quote = form.find('"', start);
    if (quote == std::string_view::npos) {
      out_ += form.substr(start);
      break;
    }
    out_ += form.substr(start, quote + 1 - start);
    out_ += '"';
    start = quote + 1;
  }
  out_ += '"';
}

bool TExportWriter::NeedsQuotes(std::string_view value, bool& escape) const {
  escape = false;
  if (value.empty()) return false;
  const bool csv = format_.csv;
  const std::string& delimiter = format_.delimiter;
  const char single = delimiter.size() == 1 ? delimiter[0] : '\0';
  // White space at either end would be trimmed by a reader: the value is quoted to keep it.
  bool quoted = IsTrimmedSpace(value.front()) || IsTrimmedSpace(value.back());
  // The characters before the first that matters change nothing.
  size_t first = 0;
  while (first < value.size() && classes_[static_cast<uint8_t>(value[first])] == kPlain) ++first;
  if (first == value.size()) return quoted;
  for (const char c : value.substr(first)) {
    if (c == '"' || (c == single && single != '\0')) {
      quoted = true;
    } else if (c == '\n' || c == '\r') {
      // A ".csv" value keeps its line breaks inside the quotes; other files escape them.
      if (csv) {
        quoted = true;
      } else {
        escape = true;
      }
    } else if (c == '\\' && !csv) {
      escape = true;
    }
  }
  return quoted;
}

void TExportWriter::EndLine() { out_ += "\r\n"; }

void TExportWriter::WriteTitles(const std::vector<const TzqColumn*>& columns) {
  bool first = true;
  for (const TzqColumn* column : columns) {
    WriteExportField(column->Name, first);
    first = false;
  }
  EndLine();
  out_ += ">>>";
  EndLine();
}

void TExportWriter::WriteFolderLine(const TPwdFolder& folder) {
  std::string line = "[";
  line += folder.GetPath();
  line += ']';
  WriteExportField(line, true);
  EndLine();
}

const std::vector<TPwdField*>& TExportWriter::ColumnFields(
    const TPwdFieldsList* fields, const std::vector<const TzqColumn*>& columns) {
  const uint64_t stamp = fields != nullptr ? fields->LayoutStamp() : 0;
  bool same = fields == columnFieldsList_ && stamp == columnFieldsStamp_ &&
              columns.size() == columnIds_.size();
  for (size_t i = 0; same && i < columns.size(); ++i) same = columns[i]->Id == columnIds_[i];
  if (!same) {
    columnFieldsList_ = fields;
    columnFieldsStamp_ = stamp;
    columnIds_.clear();
    columnFields_.clear();
    for (const TzqColumn* column : columns) {
      columnIds_.push_back(column->Id);
      columnFields_.push_back(fields != nullptr ? fields->FindById(column->Id) : nullptr);
    }
  }
  return columnFields_;
}

void TExportWriter::WriteExportRecord(TPwdPassword& record,
                                      const std::vector<const TzqColumn*>& columns) {
  TPwdFieldsList* fields = texts_.Read(record);
  const std::vector<TPwdField*>& columnFields = ColumnFields(fields, columns);
  const bool single = format_.delimiter.size() == 1;
  const TSpecialFinder finder(single ? format_.delimiter[0] : '\0');
  bool first = true;
  std::string named;
  for (TPwdField* field : columnFields) {
    std::string_view text;
    if (field != nullptr) {
      text = texts_.Text(*field);
      if (field->Kind() == kKindModifiedBy) {
        named = FieldTextWithUserName(record, *field, text, user_namer_);
        text = named;
      }
    }
    // The one value of a line of one column is quoted where it would read as a folder line or
    // the end of the titles; the import reads a value it did not have to quote as a value.
    if (columns.size() == 1) {
      WriteWholeLineField(text);
    } else if (!single || !AppendPlainField(out_, finder, text, first)) {
      WriteField(text, first, false);
    }
    first = false;
  }
  EndLine();
}

}  // namespace pelorin
