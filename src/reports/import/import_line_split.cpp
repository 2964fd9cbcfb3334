#include "reports/import/import_line_split.h"

#include "platform/text_time/text.h"

namespace pelorin {

namespace {

// A field's text after its quotes were taken off: "" pairs become one quote (only when the
// field was quoted and held a pair), and with backslash escapes "\\", "\n" and "\r" become a
// backslash, LF and CR (in one pass from the left, so "\\n" is a backslash and the letter n).
// Line breaks in the text stay as they are: a value keeps its own line ends.
void Unescape(std::string_view raw, bool pairs, TImportEscapes escapes, std::string& out) {
  out.clear();
  out.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (pairs && c == '"' && i + 1 < raw.size() && raw[i + 1] == '"') {
      out.push_back('"');
      ++i;
    } else if (c == '\\' && escapes == TImportEscapes::kBackslash && i + 1 < raw.size()) {
      const char next = raw[i + 1];
      if (next == '\\' || next == 'n' || next == 'r') {
        out.push_back(next == 'n' ? '\n' : next == 'r' ? '\r' : '\\');
        ++i;
      } else {
        out.push_back(c);
      }
    } else {
      out.push_back(c);
    }
  }
}

}  // namespace

TImportEscapes ImportEscapesForFile(std::string_view file_name) {
  const size_t dot = file_name.rfind('.');
  const size_t slash = file_name.rfind('/');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
    return TImportEscapes::kBackslash;
  }
  return SameText(file_name.substr(dot), ".csv") ? TImportEscapes::kNone
                                                 : TImportEscapes::kBackslash;
}

std::string ImportDelimiter(std::string_view box_text) {
  if (SameText(box_text, "Tab")) return "\t";
  return std::string(box_text);
}

bool ImportQuotesFields(std::string_view delimiter) {
  return delimiter.find('"') == std::string_view::npos;
}

size_t TImportLines::QuotedEnd(size_t quote) const {
  size_t from = quote + 1;
  for (;;) {
    const size_t next = text_.find('"', from);
    if (next == std::string_view::npos) return next;
    if (next + 1 < text_.size() && text_[next + 1] == '"') {
      from = next + 2;
      continue;
    }
    return next + 1;
  }
}

bool TImportLines::Next(std::string_view& line) {
  if (pos_ >= text_.size()) return false;
  const size_t begin = pos_;
  bool field_start = true;
  for (size_t i = pos_; i < text_.size();) {
    const char c = text_[i];
    if (field_start && quotes_ && c == '"') {
      // Without a closing quote the quote is an ordinary character. Once a quote found none,
      // every later field's opening quote finds one: the text is searched to its end once.
      const size_t end = QuotedEnd(i);
      i = end != std::string_view::npos ? end : i + 1;
      field_start = false;
      continue;
    }
    if (c == '\r' || c == '\n') {
      line = text_.substr(begin, i - begin);
      pos_ = i + 1;
      if (c == '\r' && pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
      return true;
    }
    if (!delimiter_.empty() && c == delimiter_[0] &&
        text_.compare(i, delimiter_.size(), delimiter_) == 0) {
      i += delimiter_.size();
      field_start = true;
      continue;
    }
    field_start = false;
    ++i;
  }
  line = text_.substr(begin);
  pos_ = text_.size();
  return true;
}

void TImportLineSplitter::Next(std::string& field) {
  if (done_) {
    field.clear();
    quoted_ = false;
    return;
  }
  const std::string_view rest = line_.substr(pos_);
  size_t search_from = 0;
  bool pairs = false;
  if (!rest.empty() && rest[0] == '"' && ImportQuotesFields(delimiter_)) {
    // Skip to the closing quote; every "" pair inside belongs to the value. An unclosed quote
    // runs to the end of the line.
    size_t i = 1;
    search_from = rest.size();
    while (i < rest.size()) {
      if (rest[i] != '"') {
        ++i;
      } else if (i + 1 < rest.size() && rest[i + 1] == '"') {
        pairs = true;
        i += 2;
      } else {
        search_from = i + 1;
        break;
      }
    }
  }
  const size_t end =
      delimiter_.empty() ? std::string_view::npos : rest.find(delimiter_, search_from);
  std::string_view raw = rest.substr(0, end);
  if (end == std::string_view::npos) {
    done_ = true;
  } else {
    pos_ += end + delimiter_.size();
  }
  quoted_ = raw.size() > 1 && raw.front() == '"' && raw.back() == '"';
  if (quoted_) raw = raw.substr(1, raw.size() - 2);
  Unescape(raw, pairs, escapes_, field);
}

}  // namespace pelorin
