/*
 * Turns registry file text into a map of keys with their values, changes that map and writes it
 * back as text. Parse goes line by line, skips what it cannot use with a warning, and puts each
 * value under the last sound key header. The map is sorted by case-folded path, so everything
 * below a key lies together and is found by its prefix. Each key holds its values in a list plus
 * an index from folded name to position; the two must stay in step, so whatever adds or removes a
 * value updates both. Paths and names keep the spelling they were first stored with.
 */
#include "platform/settings/registry_document.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "crypto/exception.h"
#include "platform/settings/parse_warnings.h"
#include "platform/text_time/quoted_text.h"
#include "platform/text_time/text.h"

namespace pelorin {

namespace {

// Line ends and other control characters are not trimmed. The result points into `text` and lives
// no longer than it does.
std::string_view TrimBlanks(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads a quoted string starting at text[pos] == '"'; moves pos past the closing quote.
bool ParseQuoted(std::string_view text, size_t& pos, std::string& out) {
  if (pos >= text.size() || text[pos] != '"') return false;
  ++pos;
  out.clear();
  while (pos < text.size()) {
    const char c = text[pos++];
    if (c == '"') return true;
    if (c != '\\') {
      out += c;
      continue;
    }
    // A backslash as the last character leaves an escape unfinished.
    if (pos >= text.size()) return false;
    const char e = text[pos++];
    switch (e) {
      case '\\':
        out += '\\';
        break;
      case '"':
        out += '"';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case '0':
        out += '\0';
        break;
      // Exactly two digits are taken: \x41 gives 4 * 16 + 1 = 65, the letter A, and a digit after
      // them is plain text.
      case 'x': {
        if (pos + 2 > text.size()) return false;
        const int high = HexDigit(text[pos]), low = HexDigit(text[pos + 1]);
        if (high < 0 || low < 0) return false;
        out += static_cast<char>(high * 16 + low);
        pos += 2;
        break;
      }
      default:
        // An unknown escape fails the whole string, so the line is skipped with a warning and not
        // stored with altered text.
        return false;
    }
  }
  // The text ended before a closing quote. `out` may hold a part of the string by now.
  return false;
}

// The start of the data selects the type; the caller has trimmed blanks at both ends. On failure
// `value` may be half filled and has to be thrown away, as Parse does.
bool ParseData(std::string_view data, RegValue& value, std::string& problem) {
  if (!data.empty() && data.front() == '"') {
    size_t pos = 0;
    // Only blanks may follow the closing quote.
    if (!ParseQuoted(data, pos, value.text) || !TrimBlanks(data.substr(pos)).empty()) {
      problem = "the string value is not properly quoted";
      return false;
    }
    value.type = RegValueType::String;
    return true;
  }
  if (data.substr(0, 6) == "dword:") {
    const std::string_view digits = data.substr(6);
    // Eight digits are exactly 32 bits, so the sum below cannot overflow. "dword:1f" gives 1 * 16
    // + 15 = 31.
    if (digits.empty() || digits.size() > 8) {
      problem = "the dword value needs 1 to 8 hexadecimal digits";
      return false;
    }
    uint32_t number = 0;
    for (const char c : digits) {
      const int d = HexDigit(c);
      if (d < 0) {
        problem = "the dword value needs 1 to 8 hexadecimal digits";
        return false;
      }
      number = number * 16 + static_cast<uint32_t>(d);
    }
    value.type = RegValueType::Integer;
    value.integer = number;
    return true;
  }
  if (data.substr(0, 4) == "hex:") {
    value.type = RegValueType::Binary;
    size_t pos = 4;
    // "hex:01,ff" gives the bytes 1 and 255. A bare "hex:" is an empty binary value, and a comma
    // at the end is accepted.
    while (pos < data.size()) {
      while (pos < data.size() && (data[pos] == ' ' || data[pos] == '\t')) ++pos;
      if (pos >= data.size()) break;
      if (pos + 2 > data.size() || HexDigit(data[pos]) < 0 || HexDigit(data[pos + 1]) < 0) {
        problem = "the binary value holds something other than hexadecimal bytes";
        return false;
      }
      value.binary.push_back(
          static_cast<uint8_t>(HexDigit(data[pos]) * 16 + HexDigit(data[pos + 1])));
      pos += 2;
      while (pos < data.size() && (data[pos] == ' ' || data[pos] == '\t')) ++pos;
      if (pos < data.size()) {
        if (data[pos] != ',') {
          problem = "the binary value holds something other than hexadecimal bytes";
          return false;
        }
        ++pos;
      }
    }
    return true;
  }
  // Typed forms such as "hex(2):" end here too, as they do not begin with "hex:".
  problem = "the value has a type this program does not store";
  return false;
}

// Limits value names as well as key paths, in bytes.
constexpr size_t kMaxPathLength = 4096;

}  // namespace

// The three builders fill only the data member that belongs to the type they set.
RegValue RegValue::String(std::string name, std::string text) {
  RegValue v;
  v.name = std::move(name);
  v.type = RegValueType::String;
  v.text = std::move(text);
  return v;
}

RegValue RegValue::Integer(std::string name, uint32_t value) {
  RegValue v;
  v.name = std::move(name);
  v.type = RegValueType::Integer;
  v.integer = value;
  return v;
}

RegValue RegValue::Binary(std::string name, std::vector<uint8_t> bytes) {
  RegValue v;
  v.name = std::move(name);
  v.type = RegValueType::Binary;
  v.binary = std::move(bytes);
  return v;
}

// Drops empty parts, so "\A\\B\" becomes "A\B". Case and blanks stay; lookups fold the case
// themselves.
std::string RegistryDocument::NormalizePath(std::string_view path) {
  std::string out;
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t end = path.find('\\', pos);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(pos, end - pos);
    if (!part.empty()) {
      if (!out.empty()) out += '\\';
      out += part;
    }
    pos = end + 1;
  }
  return out;
}

namespace {

// A key path that the file form can hold: "[path]" must read back as the same path, and not as
// a deletion ("[-path]").
bool IsStorablePath(std::string_view normalized) {
  // The set of forbidden characters contains a NUL, where a plain C string would end, so its
  // length of 4 is given. Blanks at either end are refused as well.
  return !normalized.empty() && normalized.size() <= kMaxPathLength &&
         normalized.find_first_of(std::string_view("\r\n\0]", 4)) == std::string_view::npos &&
         TrimBlanks(normalized).size() == normalized.size() && normalized.front() != '-';
}

}  // namespace

void RegistryDocument::ValidatePath(std::string_view path) {
  const std::string normalized = NormalizePath(path);
  // An empty path means the root and passes; CreateKey and SetValue each deal with it themselves.
  if (!normalized.empty() && !IsStorablePath(normalized)) {
    throw Exception("Invalid registry key \"" + std::string(path) + "\"");
  }
}

void RegistryDocument::ValidateValueName(std::string_view name) {
  // A name is written in quotes, unlike a path, so only its length is limited.
  if (name.size() > kMaxPathLength) throw Exception("Invalid registry value name");
}

RegistryDocument RegistryDocument::Parse(std::string_view bytes, std::vector<std::string>* list) {
  // Its destructor adds the summary line, so the list is complete only once Parse has returned.
  ParseWarnings warnings(list, RegistryDocument::kMaxWarnings);
  RegistryDocument doc;
  if (bytes.size() > kMaxFileSize) {
    warnings.AddGeneral("the file is larger than " + std::to_string(kMaxFileSize) +
                        " bytes; only its beginning was read");
    bytes = bytes.substr(0, kMaxFileSize);
  }
  // A UTF-8 byte order mark would otherwise count as the start of the first line and spoil it.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  // Null means that values are skipped: before the first header and after a damaged one.
  Key* current = nullptr;
  size_t pos = 0;
  size_t number = 0;
  std::string joined;
  while (pos < bytes.size()) {
    size_t end = bytes.find_first_of("\r\n", pos);
    size_t next;
    if (end == std::string_view::npos) {
      end = next = bytes.size();
    } else {
      // A "\r\n" pair is one line end, so it does not count as an extra empty line in the numbers
      // of the warnings.
      next = end + (bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n' ? 2 : 1);
    }
    ++number;
    // A value joined from several lines is reported under the line where it began.
    const size_t first_number = number;
    std::string_view line = bytes.substr(pos, end - pos);
    pos = next;
    // A hexadecimal value may go on over lines that end with "\".
    if (TrimBlanks(line).substr(0, 1) == "\"" || TrimBlanks(line).substr(0, 1) == "@") {
      std::string_view trimmed = TrimBlanks(line);
      if (!trimmed.empty() && trimmed.back() == '\\' &&
          trimmed.find("=hex:") != std::string_view::npos) {
        joined.assign(trimmed.substr(0, trimmed.size() - 1));
        // Joining stops once the text is over the limit, which bounds the memory used; the length
        // test below then skips the value.
        while (pos < bytes.size() && joined.size() <= kMaxLineLength) {
          size_t e = bytes.find_first_of("\r\n", pos);
          size_t n;
          if (e == std::string_view::npos) {
            e = n = bytes.size();
          } else {
            n = e + (bytes[e] == '\r' && e + 1 < bytes.size() && bytes[e + 1] == '\n' ? 2 : 1);
          }
          ++number;
          std::string_view more = TrimBlanks(bytes.substr(pos, e - pos));
          pos = n;
          const bool goes_on = !more.empty() && more.back() == '\\';
          if (goes_on) more.remove_suffix(1);
          joined += more;
          if (!goes_on) break;
        }
        // `line` now points into `joined`, which is declared outside the loop so that the text
        // outlives this block.
        line = joined;
      }
    }
    if (line.size() > kMaxLineLength) {
      warnings.Add(first_number, "the line is too long and was skipped");
      // A skipped header still ends the current key. Otherwise the values below it would land in
      // the key above.
      if (TrimBlanks(line).substr(0, 1) == "[") current = nullptr;
      continue;
    }
    if (line.find('\0') != std::string_view::npos) {
      warnings.Add(first_number, "the line holds binary data and was skipped");
      if (TrimBlanks(line).substr(0, 1) == "[") current = nullptr;
      continue;
    }
    const std::string_view text = TrimBlanks(line);
    if (text.empty() || text.front() == ';' || text == "REGEDIT4" ||
        text == "Windows Registry Editor Version 5.00") {
      continue;
    }
    if (text.front() == '[') {
      current = nullptr;
      if (text.size() < 2 || text.back() != ']') {
        warnings.Add(first_number, "the key header has no closing \"]\"; its values were skipped");
        continue;
      }
      const std::string_view inner = text.substr(1, text.size() - 2);
      if (!inner.empty() && inner.front() == '-') {
        warnings.Add(first_number, "key deletions are not read here; the line was skipped");
        continue;
      }
      const std::string path = NormalizePath(inner);
      if (!IsStorablePath(path)) {
        warnings.Add(first_number, "the key name is not valid; its values were skipped");
        continue;
      }
      // A header that occurs twice, in whatever case, gives the same key again, so the values of
      // both places are merged.
      current = &doc.Create(path);
      continue;
    }
    if (text.front() == '"' || text.front() == '@') {
      RegValue value;
      size_t p = 0;
      if (text.front() == '@') {
        // "@" stands for the value with the empty name, so value.name stays empty.
        p = 1;
      } else if (!ParseQuoted(text, p, value.name)) {
        warnings.Add(first_number, "the value name is not properly quoted");
        continue;
      }
      while (p < text.size() && (text[p] == ' ' || text[p] == '\t')) ++p;
      if (p >= text.size() || text[p] != '=') {
        warnings.Add(first_number, "the value has no \"=\"");
        continue;
      }
      std::string problem;
      if (!ParseData(TrimBlanks(text.substr(p + 1)), value, problem)) {
        warnings.Add(first_number, problem);
        continue;
      }
      // Tested after the line was parsed, so damage in the line itself is reported first.
      if (!current) {
        warnings.Add(first_number, "the value belongs to no sound key and was skipped");
        continue;
      }
      const std::string folded = FoldCase(value.name);
      if (current->index.count(folded) != 0) {
        warnings.Add(first_number, "the value is there twice; the first one is used");
        continue;
      }
      // The size before push_back is the position the new value will get; after it, the index
      // would point one too far.
      current->index.emplace(folded, current->values.size());
      current->values.push_back(std::move(value));
      continue;
    }
    warnings.Add(first_number, "the line is not a key, a value or a comment");
  }
  return doc;
}

std::string RegistryDocument::Serialize() const {
  std::string out = "; Pelorin registry (UTF-8). Keys in [brackets], then their values.\n";
  for (const auto& [folded, key] : keys_) {
    // Keys without values are written too, or an empty key would be gone after the next save.
    out += "\n[" + key.path + "]\n";
    for (const RegValue& value : key.values) {
      out += value.name.empty() ? std::string("@") : QuotedText(value.name);
      out += '=';
      switch (value.type) {
        case RegValueType::String:
          out += QuotedText(value.text);
          break;
        case RegValueType::Integer: {
          char buffer[16];
          // Eight digits with leading zeros: 31 becomes dword:0000001f. With the final NUL that
          // takes 15 of the 16 characters.
          std::snprintf(buffer, sizeof(buffer), "dword:%08x", value.integer);
          out += buffer;
          break;
        }
        case RegValueType::Binary:
        // A value of type None is written like a binary one and therefore reads back as Binary.
        case RegValueType::None: {
          out += "hex:";
          for (size_t i = 0; i < value.binary.size(); ++i) {
            char buffer[4];
            std::snprintf(buffer, sizeof(buffer), i == 0 ? "%02x" : ",%02x", value.binary[i]);
            out += buffer;
          }
          break;
        }
      }
      out += '\n';
    }
  }
  return out;
}

// Finds only keys with an entry of their own. A parent known merely through its subkeys gives null
// here, although KeyExists says true.
RegistryDocument::Key* RegistryDocument::Find(std::string_view path) {
  const auto it = keys_.find(FoldCase(NormalizePath(path)));
  return it == keys_.end() ? nullptr : &it->second;
}

const RegistryDocument::Key* RegistryDocument::Find(std::string_view path) const {
  const auto it = keys_.find(FoldCase(NormalizePath(path)));
  return it == keys_.end() ? nullptr : &it->second;
}

// The caller must pass a path that is normalized and checked already. An existing key is returned
// with its old spelling.
RegistryDocument::Key& RegistryDocument::Create(std::string_view normalized) {
  auto [it, inserted] = keys_.try_emplace(FoldCase(normalized));
  if (inserted) it->second.path.assign(normalized);
  return it->second;
}

bool RegistryDocument::KeyExists(std::string_view path) const {
  const std::string folded = FoldCase(NormalizePath(path));
  // The root exists even in an empty document.
  if (folded.empty()) return true;
  if (keys_.count(folded) != 0) return true;
  const std::string prefix = folded + "\\";
  // If the first entry not before the prefix does not start with it, no entry does. With "a\b\c"
  // alone in the map, "a\b" exists by way of this test.
  const auto it = keys_.lower_bound(prefix);
  return it != keys_.end() && it->first.compare(0, prefix.size(), prefix) == 0;
}

std::vector<std::string> RegistryDocument::SubkeyNames(std::string_view path) const {
  std::vector<std::string> names;
  const std::string normalized = NormalizePath(path);
  const std::string prefix = normalized.empty() ? std::string() : FoldCase(normalized) + "\\";
  std::set<std::string> seen;
  for (auto it = keys_.lower_bound(prefix); it != keys_.end(); ++it) {
    if (it->first.compare(0, prefix.size(), prefix) != 0) break;
    // The name as spelled in the key's own path: the part after the prefix.
    const std::string& spelled = it->second.path;
    // Skips the parent and its backslash; below the root there is nothing to skip.
    const size_t skip = normalized.empty() ? 0 : normalized.size() + 1;
    if (spelled.size() <= skip) continue;
    const size_t end = spelled.find('\\', skip);
    const std::string name =
        spelled.substr(skip, end == std::string::npos ? std::string::npos : end - skip);
    const std::string folded = FoldCase(name);
    // "a\b" and "a\b\c" both yield "b" below "a"; the set lets the name in once, in the first
    // spelling met.
    if (seen.insert(folded).second) names.push_back(name);
  }
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return CompareText(a, b) < 0; });
  return names;
}

std::vector<std::string> RegistryDocument::ValueNames(std::string_view path) const {
  std::vector<std::string> names;
  if (const Key* key = Find(path)) {
    for (const RegValue& value : key->values) names.push_back(value.name);
  }
  return names;
}

const RegValue* RegistryDocument::FindValue(std::string_view path, std::string_view name) const {
  const Key* key = Find(path);
  if (!key) return nullptr;
  const auto it = key->index.find(FoldCase(name));
  // The pointer leads into the key's value list and is good only until the document is changed.
  return it == key->index.end() ? nullptr : &key->values[it->second];
}

bool RegistryDocument::CreateKey(std::string_view path) {
  ValidatePath(path);
  const std::string normalized = NormalizePath(path);
  // Find ignores parents that exist only through subkeys, so such a key gets an entry of its own
  // and the result is true.
  if (normalized.empty() || Find(normalized)) return false;
  Create(normalized);
  return true;
}

bool RegistryDocument::SetValue(std::string_view path, const RegValue& value) {
  ValidatePath(path);
  ValidateValueName(value.name);
  const std::string normalized = NormalizePath(path);
  // The checks that throw come before Create, so a refused call leaves no new key behind.
  if (normalized.empty()) throw Exception("Values cannot be stored at the root of the registry");
  Key& key = Create(normalized);
  const std::string folded = FoldCase(value.name);
  const auto it = key.index.find(folded);
  if (it != key.index.end()) {
    RegValue& stored = key.values[it->second];
    RegValue fresh = value;
    fresh.name = stored.name;  // keep the stored spelling
    // The stored name was copied in first, so a difference in the name's case alone is no change.
    // False can spare the caller a write of the file.
    if (stored == fresh) return false;
    stored = std::move(fresh);
    return true;
  }
  key.index.emplace(folded, key.values.size());
  key.values.push_back(value);
  return true;
}

bool RegistryDocument::DeleteValue(std::string_view path, std::string_view name) {
  Key* key = Find(path);
  if (!key) return false;
  const auto it = key->index.find(FoldCase(name));
  if (it == key->index.end()) return false;
  key->values.erase(key->values.begin() + static_cast<std::ptrdiff_t>(it->second));
  // Values behind the erased one move down a place, so the old positions are wrong: without the
  // middle one of three, the last goes from 2 to 1.
  key->index.clear();
  for (size_t i = 0; i < key->values.size(); ++i)
    key->index.emplace(FoldCase(key->values[i].name), i);
  return true;
}

bool RegistryDocument::DeleteKey(std::string_view path) {
  const std::string folded = FoldCase(NormalizePath(path));
  if (folded.empty()) return false;
  // The key may have no entry of its own; its subkeys are still deleted below.
  bool changed = keys_.erase(folded) > 0;
  // The backslash spares neighbours: deleting "a" takes "a\b" but not "ab".
  const std::string prefix = folded + "\\";
  for (auto it = keys_.lower_bound(prefix);
       it != keys_.end() && it->first.compare(0, prefix.size(), prefix) == 0;) {
    // erase returns the next entry; the old iterator may no longer be advanced.
    it = keys_.erase(it);
    changed = true;
  }
  return changed;
}

}  // namespace pelorin
