#include "platform/settings/ini_document.h"

#include <algorithm>
#include <functional>
#include <iterator>

#include "crypto/exception.h"
#include "platform/settings/parse_warnings.h"
#include "platform/text_time/text.h"

namespace pelorin {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

bool IsBlankChar(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view text) {
  size_t first = 0;
  size_t end = text.size();
  while (first < end && IsBlankChar(text[first])) ++first;
  while (end > first && IsBlankChar(text[end - 1])) --end;
  return text.substr(first, end - first);
}

// Where the line that starts at `pos` ends: the first CR or LF from there, or the end.
size_t LineEnd(std::string_view bytes, size_t pos) {
  while (pos < bytes.size() && bytes[pos] != '\r' && bytes[pos] != '\n') ++pos;
  return pos;
}

// Whether the file has line ends and each LF byte where a character of UTF-16 in this byte order
// would hold one is such a character whole: its other byte NUL. (A LF byte in the other place
// is half of another character.) 8-bit text has no LF beside a NUL.
bool Utf16LineEnds(std::string_view bytes, bool big_endian) {
  size_t line_ends = 0;
  for (size_t i = big_endian ? 1 : 0; i < bytes.size(); i += 2) {
    if (bytes[i] != '\n') continue;
    const size_t other = big_endian ? i - 1 : i + 1;
    if (other >= bytes.size() || bytes[other] != '\0') return false;
    ++line_ends;
  }
  return line_ends > 0;
}

// UTF-32 or UTF-16 by the byte-order mark, else by where the NUL bytes of the text lie: UTF-32
// has them in one half of most groups of four bytes, UTF-16 on one side of the pairs of bytes
// (the high byte of every ASCII character, of which even a file of Cyrillic or Chinese text has
// its names, "=", "[]" and line ends), or by its line ends alone (a file of long lines in such
// a script has too few other ASCII characters). 8-bit text has no NUL bytes: a damaged line may
// have a few, or a run of them, which falls on both sides alike. Empty for 8-bit text.
std::string ForeignEncodingOf(std::string_view bytes) {
  if (bytes.starts_with(std::string_view("\xFF\xFE\0\0", 4)) ||
      bytes.starts_with(std::string_view("\0\0\xFE\xFF", 4))) {
    return "UTF-32";
  }
  if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) return "UTF-16";
  // Whether one side holds a NUL and the other does not, by side.
  auto one_sided = [](bool first_nul, bool second_nul, size_t& first, size_t& second) {
    first += first_nul && !second_nul ? 1 : 0;
    second += second_nul && !first_nul ? 1 : 0;
  };
  auto lopsided = [](size_t first, size_t second, size_t of, size_t share) {
    const size_t more = std::max(first, second);
    return more > 0 && more * share >= of && std::min(first, second) * 8 <= more;
  };
  size_t quads = 0;
  size_t low_nuls = 0;
  size_t high_nuls = 0;
  for (size_t i = 0; i + 3 < bytes.size(); i += 4, ++quads) {
    one_sided(bytes[i] == '\0' && bytes[i + 1] == '\0',
              bytes[i + 2] == '\0' && bytes[i + 3] == '\0', low_nuls, high_nuls);
  }
  if (lopsided(low_nuls, high_nuls, quads, 2)) return "UTF-32";
  if (Utf16LineEnds(bytes, false) || Utf16LineEnds(bytes, true)) return "UTF-16";
  size_t pairs = 0;
  size_t first_nuls = 0;
  size_t second_nuls = 0;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2, ++pairs) {
    one_sided(bytes[i] == '\0', bytes[i + 1] == '\0', first_nuls, second_nuls);
  }
  return lopsided(first_nuls, second_nuls, pairs, 16) ? "UTF-16" : "";
}

std::string_view Unquote(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return value;
}

}  // namespace

IniDocument IniDocument::Parse(std::string_view bytes, std::vector<std::string>* warning_list) {
  ParseWarnings warnings(warning_list, IniDocument::kMaxWarnings);
  IniDocument doc;
  if (bytes.size() > kMaxFileSize) {
    warnings.AddGeneral("the file is larger than " + std::to_string(kMaxFileSize) +
                        " bytes; only its beginning was read");
    bytes = bytes.substr(0, kMaxFileSize);
    doc.complete_ = false;
  }
  doc.foreign_encoding_ = ForeignEncodingOf(bytes);
  if (bytes.substr(0, kBom.size()) == kBom) {
    doc.bom_ = true;
    bytes.remove_prefix(kBom.size());
  }
  bool eol_known = false;
  size_t pos = 0;
  size_t number = 0;
  while (pos < bytes.size()) {
    if (number == kMaxLines) {
      warnings.AddGeneral("the file has more than " + std::to_string(kMaxLines) +
                          " lines; only its beginning was read");
      doc.complete_ = false;
      break;
    }
    size_t end = LineEnd(bytes, pos);
    size_t next;
    if (end == bytes.size()) {
      next = end;
    } else if (bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n') {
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
      const size_t close = text.rfind(']');
      if (close == std::string_view::npos || close == 0) {
        line.kind = Kind::Damaged;
        warnings.Add(number,
                     "the section header has no closing \"]\"; the keys after it were "
                     "skipped up to the next section");
      } else {
        line.kind = Kind::Section;
        line.SetName(TrimBlanks(text.substr(1, close - 1)));
      }
    } else if (const size_t equals = text.find('=');
               equals != std::string_view::npos && equals > 0) {
      line.kind = Kind::Key;
      line.SetName(TrimBlanks(text.substr(0, equals)));
      line.SetValue(Unquote(TrimBlanks(text.substr(equals + 1))));
    }
    if (line.kind == Kind::Key && !IsValidUtf8(line.raw)) {
      warnings.Add(number, "the line is not valid UTF-8 text");
    }
    doc.lines_.push_back(std::move(line));
  }
  doc.Reindex();
  return doc;
}

IniDocument::IniDocument(const IniDocument& other)
    : lines_(other.lines_),
      eol_(other.eol_),
      bom_(other.bom_),
      complete_(other.complete_),
      foreign_encoding_(other.foreign_encoding_) {
  Reindex();
}

IniDocument& IniDocument::operator=(const IniDocument& other) {
  if (this != &other) *this = IniDocument(other);
  return *this;
}

void IniDocument::Line::SetName(std::string_view part) {
  name_at = static_cast<uint32_t>(part.data() - raw.data());
  name_size = static_cast<uint32_t>(part.size());
}

void IniDocument::Line::SetValue(std::string_view part) {
  value_at = static_cast<uint32_t>(part.data() - raw.data());
  value_size = static_cast<uint32_t>(part.size());
}

size_t IniDocument::KeyNameHash::operator()(const KeyName& k) const noexcept {
  return std::hash<std::string>()(k.folded) ^
         (std::hash<const void*>()(k.section) * 0x9E3779B97F4A7C15u);
}

namespace {

// A damaged line that starts like a section header ends the section before it.
bool EndsSection(std::string_view raw) { return TrimBlanks(raw).substr(0, 1) == "["; }

bool IsBlank(std::string_view raw) { return TrimBlanks(raw).empty(); }

}  // namespace

void IniDocument::Reindex() {
  sections_.clear();
  keys_.clear();
  const Line* current = nullptr;
  SectionEntry* first = nullptr;  // the entry of current when it is the first of its name
  std::string folded;
  for (LineIt it = lines_.begin(); it != lines_.end(); ++it) {
    Line& line = *it;
    if (line.kind == Kind::Section) {
      line.section = nullptr;
      current = &line;
      FoldCaseInto(line.Name(), folded);
      auto [at, inserted] = sections_.try_emplace(folded);
      SectionEntry& entry = at->second;
      first = inserted ? &entry : nullptr;
      if (inserted) entry.header = entry.last_filled = it;
      ++entry.count;
      continue;
    }
    if (line.kind == Kind::Damaged && EndsSection(line.raw)) {
      current = nullptr;
      first = nullptr;
    }
    line.section = current;
    if (current == nullptr) continue;
    if (first != nullptr && !IsBlank(line.raw)) first->last_filled = it;
    if (line.kind == Kind::Key) IndexKey(it);
  }
}

void IniDocument::IndexKey(LineIt line) {
  KeyEntry& entry = keys_[KeyName{line->section, FoldCase(line->Name())}];
  if (entry.count++ == 0) entry.line = line;
}

std::string IniDocument::Serialize() const {
  std::string out;
  if (bom_) out += kBom;
  for (auto it = lines_.begin(); it != lines_.end(); ++it) {
    out += it->raw;
    // A last line that had no end gets one when lines follow it now.
    out += it->eol.empty() && std::next(it) != lines_.end() ? eol_ : it->eol;
  }
  return out;
}

IniDocument::SectionEntry* IniDocument::FindSection(std::string_view section) {
  const auto it = sections_.find(FoldCase(section));
  return it == sections_.end() ? nullptr : &it->second;
}

const IniDocument::SectionEntry* IniDocument::FindSection(std::string_view section) const {
  const auto it = sections_.find(FoldCase(section));
  return it == sections_.end() ? nullptr : &it->second;
}

const IniDocument::KeyEntry* IniDocument::FindKey(const SectionEntry& section,
                                                  std::string_view key) const {
  const auto it = keys_.find(KeyName{&*section.header, FoldCase(key)});
  return it == keys_.end() ? nullptr : &it->second;
}

std::optional<std::string> IniDocument::Get(std::string_view section, std::string_view key) const {
  const SectionEntry* s = FindSection(section);
  if (s == nullptr) return std::nullopt;
  const KeyEntry* k = FindKey(*s, key);
  if (k == nullptr) return std::nullopt;
  return std::string(k->line->Value());
}

bool IniDocument::HasSection(std::string_view section) const {
  return FindSection(section) != nullptr;
}

std::vector<std::string> IniDocument::Sections() const {
  std::vector<std::string> names;
  std::string folded;
  for (const Line& line : lines_) {
    if (line.kind != Kind::Section) continue;
    FoldCaseInto(line.Name(), folded);
    const auto it = sections_.find(folded);
    if (it != sections_.end() && &*it->second.header == &line) names.emplace_back(line.Name());
  }
  return names;
}

std::vector<std::string> IniDocument::Keys(std::string_view section) const {
  std::vector<std::string> names;
  const SectionEntry* s = FindSection(section);
  if (s == nullptr) return names;
  const Line* header = &*s->header;
  KeyName name{header, {}};
  for (auto it = std::next(s->header); it != lines_.end(); ++it) {
    if (it->kind == Kind::Section || it->section != header) break;
    if (it->kind != Kind::Key) continue;
    FoldCaseInto(it->Name(), name.folded);
    const auto k = keys_.find(name);
    if (k != keys_.end() && k->second.line == it) names.emplace_back(it->Name());
  }
  return names;
}

void IniDocument::ValidateSectionName(std::string_view name) {
  if (name.empty() || name.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos ||
      TrimBlanks(name).size() != name.size()) {
    throw Exception("Invalid section name \"" + std::string(name) + "\"");
  }
}

void IniDocument::ValidateKeyName(std::string_view name) {
  if (name.empty() ||
      name.find_first_of(std::string_view("\r\n\0=", 4)) != std::string_view::npos ||
      name.front() == '[' || name.front() == ';' || TrimBlanks(name).size() != name.size()) {
    throw Exception("Invalid key name \"" + std::string(name) + "\"");
  }
}

IniDocument::Line IniDocument::MakeKeyLine(std::string_view key, std::string_view value,
                                           const Line* section) const {
  Line line;
  line.kind = Kind::Key;
  line.raw.reserve(key.size() + 1 + value.size());
  line.raw.append(key);
  line.raw += '=';
  line.raw.append(value);
  for (size_t i = key.size() + 1; i < line.raw.size(); ++i) {
    char& c = line.raw[i];
    if (c == '\r' || c == '\n' || c == '\0') c = ' ';
  }
  const std::string_view raw = line.raw;
  line.SetName(raw.substr(0, key.size()));
  line.SetValue(Unquote(TrimBlanks(raw.substr(key.size() + 1))));
  line.eol = eol_;
  line.section = section;
  return line;
}

bool IniDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
  ValidateSectionName(section);
  ValidateKeyName(key);
  if (SectionEntry* s = FindSection(section)) {
    const Line* header = &*s->header;
    if (const KeyEntry* k = FindKey(*s, key)) {
      Line& line = *k->line;
      // The stored spelling of the name is kept.
      Line fresh = MakeKeyLine(std::string(line.Name()), value, header);
      if (fresh.raw == line.raw) return false;
      fresh.eol = line.eol;  // and the line's own end
      line = std::move(fresh);
      return true;
    }
    // After the last line of the section that is not blank.
    const LineIt at = lines_.insert(std::next(s->last_filled), MakeKeyLine(key, value, header));
    s->last_filled = at;
    IndexKey(at);
    return true;
  }
  if (!lines_.empty() && !IsBlank(lines_.back().raw)) {
    // The blank line belongs to the block the file ends in.
    Line blank;
    blank.eol = eol_;
    const Line& last = lines_.back();
    blank.section = last.kind == Kind::Section ? &last : last.section;
    if (last.kind == Kind::Damaged && EndsSection(last.raw)) blank.section = nullptr;
    lines_.push_back(std::move(blank));
  }
  Line header;
  header.kind = Kind::Section;
  header.raw = "[" + std::string(section) + "]";
  header.SetName(std::string_view(header.raw).substr(1, section.size()));
  header.eol = eol_;
  const LineIt h = lines_.insert(lines_.end(), std::move(header));
  SectionEntry& entry = sections_[FoldCase(section)];
  entry.header = h;
  entry.count = 1;
  entry.last_filled = lines_.insert(lines_.end(), MakeKeyLine(key, value, &*h));
  IndexKey(entry.last_filled);
  return true;
}

void IniDocument::EraseKeyLine(SectionEntry* section, LineIt line) {
  const Line* header = line->section;
  const auto entry = keys_.find(KeyName{header, FoldCase(line->Name())});
  if (entry != keys_.end() && entry->second.count > 1) {
    --entry->second.count;
    if (entry->second.line == line) {
      // The next line of the name in the block is the one seen now.
      std::string folded;
      for (auto it = std::next(line); it != lines_.end() && it->section == header; ++it) {
        if (it->kind != Kind::Key) continue;
        FoldCaseInto(it->Name(), folded);
        if (folded == entry->first.folded) {
          entry->second.line = it;
          break;
        }
      }
    }
  } else if (entry != keys_.end()) {
    keys_.erase(entry);
  }
  if (section != nullptr && section->last_filled == line) {
    LineIt before = std::prev(line);
    while (before != section->header && IsBlank(before->raw)) --before;
    section->last_filled = before;
  }
  lines_.erase(line);
}

bool IniDocument::DeleteKey(std::string_view section, std::string_view key) {
  SectionEntry* s = FindSection(section);
  if (s == nullptr) return false;
  const KeyEntry* k = FindKey(*s, key);
  if (k == nullptr) return false;
  EraseKeyLine(s, k->line);
  return true;
}

bool IniDocument::EraseSection(std::string_view section) {
  const std::string folded = FoldCase(section);
  const auto entry = sections_.find(folded);
  if (entry == sections_.end()) return false;
  // Every block of the name goes: the first one and those of the later headers of the name.
  size_t headers = entry->second.count;
  std::string name;
  for (LineIt it = entry->second.header; headers > 0 && it != lines_.end();) {
    if (it->kind != Kind::Section || (FoldCaseInto(it->Name(), name), name != folded)) {
      ++it;
      continue;
    }
    const Line* header = &*it;
    LineIt end = std::next(it);
    for (; end != lines_.end() && end->kind != Kind::Section && end->section == header; ++end) {
      if (end->kind == Kind::Key) keys_.erase(KeyName{header, FoldCase(end->Name())});
    }
    it = lines_.erase(it, end);
    --headers;
  }
  sections_.erase(entry);
  return true;
}

}  // namespace pelorin
