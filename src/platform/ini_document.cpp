/*
 * Reads ini text into a list of lines that keep their raw text and line ends, so that Serialize
 * gives back unedited lines as they were read. Parse classifies each line and ties it to its
 * section by the index of the header in lines_. The lookups rely on these indexes, so the edits
 * that insert or erase lines call Renumber afterwards. Names are compared with SameText, and the
 * first match wins.
 */
#include "platform/ini_document.h"

#include "crypto/exception.h"
#include "platform/parse_warnings.h"
#include "platform/text.h"

namespace pelorin {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Strips spaces and tabs only. The result is a view into `text` and must not outlive it.
std::string_view TrimBlanks(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// UTF-32 or UTF-16 by the byte-order mark, else by the NUL bytes that the text of such a file
// has (in one of each two bytes, or in most of each four, for the ASCII characters of an ini
// file); empty for anything else.
std::string ForeignEncodingOf(std::string_view bytes) {
  // UTF-32 is tested first because its little-endian mark, FF FE 00 00, begins with the UTF-16
  // mark FF FE. The explicit length keeps the NUL bytes in the literal.
  if (bytes.starts_with(std::string_view("\xFF\xFE\0\0", 4)) ||
      bytes.starts_with(std::string_view("\0\0\xFE\xFF", 4))) {
    return "UTF-32";
  }
  if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) return "UTF-16";
  const std::string_view head = bytes.substr(0, 1024);
  size_t pairs = 0;
  size_t one_nul = 0;
  size_t two_nuls = 0;
  for (size_t i = 0; i + 1 < head.size(); i += 2, ++pairs) {
    const int nuls = (head[i] == '\0' ? 1 : 0) + (head[i + 1] == '\0' ? 1 : 0);
    one_nul += nuls == 1 ? 1 : 0;
    two_nuls += nuls == 2 ? 1 : 0;
  }
  // 8-bit text has no NUL bytes (a damaged line may have a few).
  if (pairs == 0 || (one_nul + two_nuls) * 2 < pairs) return {};
  // "A" is 41 00 in UTF-16, a pair with one NUL, but 41 00 00 00 in UTF-32, one pair with one NUL
  // and one with two. Four such characters in UTF-32 make 8 pairs with two_nuls = 4, and 12 >= 8;
  // in UTF-16 two_nuls stays 0.
  return two_nuls * 3 >= pairs ? "UTF-32" : "UTF-16";
}

// Takes off one matching pair of quotes; blanks inside them survive because callers trim before
// this call. A lone quote character is left as it is.
std::string Unquote(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return std::string(value);
}

}  // namespace

IniDocument IniDocument::Parse(std::string_view bytes, std::vector<std::string>* warning_list) {
  ParseWarnings warnings(warning_list, IniDocument::kMaxWarnings);
  IniDocument doc;
  if (bytes.size() > kMaxFileSize) {
    warnings.AddGeneral("the file is larger than " + std::to_string(kMaxFileSize) +
                        " bytes; only its beginning was read");
    // The cut may fall inside a line, so the last line read may be partial.
    bytes = bytes.substr(0, kMaxFileSize);
    doc.complete_ = false;
  }
  // The finding is only recorded: the bytes are still parsed below, where a line with a NUL
  // becomes Damaged.
  doc.foreign_encoding_ = ForeignEncodingOf(bytes);
  if (bytes.substr(0, kBom.size()) == kBom) {
    doc.bom_ = true;
    bytes.remove_prefix(kBom.size());
  }
  bool eol_known = false;
  int current = -1;
  size_t pos = 0;
  size_t number = 0;
  while (pos < bytes.size()) {
    // Tested only while bytes remain, so a file of exactly kMaxLines lines still counts as
    // complete.
    if (number == kMaxLines) {
      warnings.AddGeneral("the file has more than " + std::to_string(kMaxLines) +
                          " lines; only its beginning was read");
      doc.complete_ = false;
      break;
    }
    // `end` closes the line's text and `next` begins the following line: for "a=1\r\nb" they are 3
    // and 5, and the line's eol is "\r\n". A lone "\r" or "\n" ends a line too.
    size_t end = bytes.find_first_of("\r\n", pos);
    size_t next;
    if (end == std::string_view::npos) {
      end = next = bytes.size();
    } else if (bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n') {
      // The first line end found becomes the one for lines added later; mixed ends stay with their
      // own lines.
      if (!eol_known) doc.eol_ = "\r\n", eol_known = true;
      next = end + 2;
    } else {
      if (!eol_known) doc.eol_ = std::string(1, bytes[end]), eol_known = true;
      next = end + 1;
    }
    ++number;
    Line line;
    line.raw.assign(bytes.substr(pos, end - pos));
    line.eol.assign(bytes.substr(end, next - end));
    pos = next;

    const std::string_view text = TrimBlanks(line.raw);
    // Length and NUL bytes are tested before the kind, so such a line never becomes a section or a
    // key.
    if (line.raw.size() > kMaxLineLength) {
      line.kind = Kind::Damaged;
      warnings.Add(number, "the line is longer than " + std::to_string(kMaxLineLength) +
                               " characters and was skipped");
    } else if (line.raw.find('\0') != std::string::npos) {
      line.kind = Kind::Damaged;
      warnings.Add(number, "the line holds binary data and was skipped");
    } else if (text.empty()) {
      line.kind = Kind::Other;
    } else if (text.front() == ';') {
      line.kind = Kind::Comment;
    } else if (text.front() == '[') {
      // The last "]" closes the header, so "[a]b] x" names the section "a]b"; the text after it
      // survives only in raw.
      const size_t close = text.rfind(']');
      if (close == std::string_view::npos || close == 0) {
        line.kind = Kind::Damaged;
        warnings.Add(number,
                     "the section header has no closing \"]\"; the keys after it were "
                     "skipped up to the next section");
      } else {
        line.kind = Kind::Section;
        line.name.assign(TrimBlanks(text.substr(1, close - 1)));
      }
    } else if (const size_t equals = text.find('=');
               equals != std::string_view::npos && equals > 0) {
      // The first "=" splits the line: "a = b = c" gives the name "a" and the value "b = c". A
      // line that starts with "=" or has none keeps the kind a new Line starts with.
      line.kind = Kind::Key;
      line.name.assign(TrimBlanks(text.substr(0, equals)));
      line.value = Unquote(TrimBlanks(text.substr(equals + 1)));
    }
    // A damaged line that starts like a section header ends the section before it.
    if (line.kind == Kind::Damaged && text.substr(0, 1) == "[") current = -1;
    // This only warns; the key stays usable.
    if (line.kind == Kind::Key && !IsValidUtf8(line.raw)) {
      warnings.Add(number, "the line is not valid UTF-8 text");
    }
    // The line is not yet appended, so the present size is the index it is about to get. Keys
    // before the first header carry -1, and Get does not reach them.
    if (line.kind == Kind::Section) current = static_cast<int>(doc.lines_.size());
    line.section = line.kind == Kind::Section ? -1 : current;
    doc.lines_.push_back(std::move(line));
  }
  return doc;
}

std::string IniDocument::Serialize() const {
  std::string out;
  if (bom_) out += kBom;
  for (size_t i = 0; i < lines_.size(); ++i) {
    const Line& line = lines_[i];
    out += line.raw;
    // A last line that had no end gets one when lines follow it now.
    out += line.eol.empty() && i + 1 < lines_.size() ? eol_ : line.eol;
  }
  return out;
}

// Gives the first header of that name. Keys under a later header of the same name are therefore
// not seen by Get, Keys or Set.
int IniDocument::FindSection(std::string_view section) const {
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (lines_[i].kind == Kind::Section && SameText(lines_[i].name, section)) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

int IniDocument::FindKey(int section_line, std::string_view key) const {
  for (size_t i = static_cast<size_t>(section_line) + 1; i < lines_.size(); ++i) {
    const Line& line = lines_[i];
    // Lines after a damaged header carry -1, so the search ends there even though no new section
    // began.
    if (line.kind == Kind::Section || line.section != section_line) break;
    if (line.kind == Kind::Key && SameText(line.name, key)) return static_cast<int>(i);
  }
  return -1;
}

// A key written as "a=" gives an empty string, which differs from nullopt for a missing section or
// key.
std::optional<std::string> IniDocument::Get(std::string_view section, std::string_view key) const {
  const int s = FindSection(section);
  if (s < 0) return std::nullopt;
  const int k = FindKey(s, key);
  if (k < 0) return std::nullopt;
  return lines_[static_cast<size_t>(k)].value;
}

bool IniDocument::HasSection(std::string_view section) const { return FindSection(section) >= 0; }

// Repeated headers are listed once, in file order and in the spelling of the first.
std::vector<std::string> IniDocument::Sections() const {
  std::vector<std::string> names;
  for (const Line& line : lines_) {
    if (line.kind != Kind::Section) continue;
    bool seen = false;
    for (const std::string& name : names) seen = seen || SameText(name, line.name);
    if (!seen) names.push_back(line.name);
  }
  return names;
}

std::vector<std::string> IniDocument::Keys(std::string_view section) const {
  std::vector<std::string> names;
  const int s = FindSection(section);
  if (s < 0) return names;
  for (size_t i = static_cast<size_t>(s) + 1; i < lines_.size(); ++i) {
    const Line& line = lines_[i];
    if (line.kind == Kind::Section || line.section != s) break;
    if (line.kind != Kind::Key) continue;
    bool seen = false;
    for (const std::string& name : names) seen = seen || SameText(name, line.name);
    if (!seen) names.push_back(line.name);
  }
  return names;
}

// Refuses names that would not read back the same: a line break would split the header, a NUL
// would make it Damaged, and Parse trims outer blanks. A "]" is allowed because Parse looks for
// the last one.
void IniDocument::ValidateSectionName(std::string_view name) {
  if (name.empty() || name.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos ||
      TrimBlanks(name).size() != name.size()) {
    throw Exception("Invalid section name \"" + std::string(name) + "\"");
  }
}

// Besides breaks, NULs and outer blanks, "=" would end the name early, and a leading "[" or ";"
// would turn the line into a header or a comment.
void IniDocument::ValidateKeyName(std::string_view name) {
  if (name.empty() ||
      name.find_first_of(std::string_view("\r\n\0=", 4)) != std::string_view::npos ||
      name.front() == '[' || name.front() == ';' || TrimBlanks(name).size() != name.size()) {
    throw Exception("Invalid key name \"" + std::string(name) + "\"");
  }
}

IniDocument::Line IniDocument::MakeKeyLine(std::string_view key, std::string_view value,
                                           int section) const {
  Line line;
  line.kind = Kind::Key;
  line.name.assign(key);
  std::string flat(value);
  for (char& c : flat) {
    // A break would split the value into a second line and a NUL would make the line Damaged, so
    // "a\nb" is stored as "a b".
    if (c == '\r' || c == '\n' || c == '\0') c = ' ';
  }
  line.raw = line.name + "=" + flat;
  // Goes through the same steps as Parse, so Get answers alike before and after a save: " x "
  // keeps its blanks in raw but reads as "x".
  line.value = Unquote(TrimBlanks(flat));
  line.eol = eol_;
  line.section = section;
  return line;
}

// Repeats the section rules of Parse, including the damaged header that ends a section; the two
// must change together.
void IniDocument::Renumber() {
  int current = -1;
  for (size_t i = 0; i < lines_.size(); ++i) {
    Line& line = lines_[i];
    if (line.kind == Kind::Section) {
      current = static_cast<int>(i);
      line.section = -1;
    } else {
      if (line.kind == Kind::Damaged && TrimBlanks(line.raw).substr(0, 1) == "[") current = -1;
      line.section = current;
    }
  }
}

// Returns whether the document changed. A missing section is added at the end of the document.
bool IniDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
  ValidateSectionName(section);
  ValidateKeyName(key);
  const int s = FindSection(section);
  if (s >= 0) {
    const int k = FindKey(s, key);
    if (k >= 0) {
      Line& line = lines_[static_cast<size_t>(k)];
      Line fresh = MakeKeyLine(line.name, value, s);  // keep the stored spelling of the name
      // Raw text is compared, so setting "1" on "a = 1" counts as a change and rewrites the line
      // as "a=1".
      if (fresh.raw == line.raw) return false;
      fresh.eol = line.eol;  // and the line's own end
      line = std::move(fresh);
      return true;
    }
    // After the last line of the section that is not blank.
    size_t insert = static_cast<size_t>(s) + 1;
    // With the header at 4, a key at 5, a blank line at 6 and the next header at 7, insert goes
    // from 5 to 6, so the new key lands before the blank line.
    for (size_t i = insert; i < lines_.size(); ++i) {
      if (lines_[i].kind == Kind::Section || lines_[i].section != s) break;
      if (!TrimBlanks(lines_[i].raw).empty()) insert = i + 1;
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insert), MakeKeyLine(key, value, s));
    Renumber();
    return true;
  }
  // One blank line sets the new section apart, unless the document is empty or already ends with a
  // blank line.
  if (!lines_.empty() && !TrimBlanks(lines_.back().raw).empty()) {
    Line blank;
    blank.eol = eol_;
    lines_.push_back(std::move(blank));
  }
  Line header;
  header.kind = Kind::Section;
  header.name.assign(section);
  header.raw = "[" + header.name + "]";
  header.eol = eol_;
  lines_.push_back(std::move(header));
  // The header is already appended, so size() - 1 is its index.
  lines_.push_back(MakeKeyLine(key, value, static_cast<int>(lines_.size()) - 1));
  Renumber();
  return true;
}

bool IniDocument::DeleteKey(std::string_view section, std::string_view key) {
  const int s = FindSection(section);
  if (s < 0) return false;
  const int k = FindKey(s, key);
  if (k < 0) return false;
  // Only the first match goes; a later duplicate in the section then becomes the one Get returns.
  lines_.erase(lines_.begin() + k);
  Renumber();
  return true;
}

bool IniDocument::EraseSection(std::string_view section) {
  bool changed = false;
  // Removes every section of that name, with its comments and blank lines. The search starts
  // afresh each time because erasing shifts the indexes, and it ends because each pass removes at
  // least a header.
  for (int s = FindSection(section); s >= 0; s = FindSection(section)) {
    size_t end = static_cast<size_t>(s) + 1;
    while (end < lines_.size() && lines_[end].kind != Kind::Section && lines_[end].section == s) {
      ++end;
    }
    lines_.erase(lines_.begin() + s, lines_.begin() + static_cast<std::ptrdiff_t>(end));
    Renumber();
    changed = true;
  }
  return changed;
}

}  // namespace pelorin
