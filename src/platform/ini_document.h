#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelorin {

// An ini file in memory, read and changed with the semantics of Windows private-profile files,
// so that files written on Windows read as Windows reads them:
// - section and key names compare without regard to case; the first section and the first key
//   of a name win (later duplicates are kept in the file but not seen);
// - lines end in CR LF, LF or CR; white space around names and values is dropped; a value in
//   matching single or double quotes loses them; lines starting with ";" are comments;
// - "\" and other characters inside names are kept as they are.
// Changing a value keeps every other line of the file as it was, byte for byte with its own line
// end (new lines end like the file's first line). Damaged lines (NUL bytes, lines over
// kMaxLineLength, a "[" without "]") are kept but not read, and reported; keys after a damaged
// section header belong to no section until the next sound one. A file in UTF-16 or UTF-32
// (with or without a byte-order mark) reads as damaged lines and tells its encoding
// (ForeignEncoding): the lines this writer adds would not be text of that encoding.
class IniDocument {
 public:
  static constexpr size_t kMaxFileSize = 2u << 20;
  static constexpr size_t kMaxLines = 100000;
  static constexpr size_t kMaxLineLength = 64u << 10;
  static constexpr size_t kMaxWarnings = 20;

  IniDocument() = default;
  // Never fails; problems go to `warnings` (at most kMaxWarnings, then a summary).
  static IniDocument Parse(std::string_view bytes, std::vector<std::string>* warnings = nullptr);
  std::string Serialize() const;
  // False when the file was larger than kMaxFileSize or kMaxLines and only its beginning was
  // read; such a document must not be written back (it would lose the rest).
  bool IsComplete() const { return complete_; }
  // "UTF-16" or "UTF-32" for a file in an encoding that this writer cannot keep (such a document
  // must not be written back changed); empty for 8-bit text.
  const std::string& ForeignEncoding() const { return foreign_encoding_; }

  std::optional<std::string> Get(std::string_view section, std::string_view key) const;
  bool HasSection(std::string_view section) const;
  // Distinct section names in file order (first spelling of each).
  std::vector<std::string> Sections() const;
  // Distinct key names of the section in file order.
  std::vector<std::string> Keys(std::string_view section) const;

  // Sets a value (CR and LF in it become spaces, so no value can start a line of its own).
  // Throws pelorin::Exception for a name that cannot be stored (see ValidateName). Returns
  // whether the document changed.
  bool Set(std::string_view section, std::string_view key, std::string_view value);
  bool DeleteKey(std::string_view section, std::string_view key);
  bool EraseSection(std::string_view section);

  // Section names must not be empty or hold CR, LF or NUL; key names in addition must not hold
  // "=", start with "[" or ";", or have white space at either end.
  static void ValidateSectionName(std::string_view name);
  static void ValidateKeyName(std::string_view name);

 private:
  enum class Kind { Other, Comment, Section, Key, Damaged };
  struct Line {
    std::string raw;
    std::string eol;  // the line's own end ("" for a last line without one)
    Kind kind = Kind::Other;
    std::string name;   // section or key name
    std::string value;  // key value as read (trimmed, quotes removed)
    int section = -1;   // index of the owning section header line, -1 for none
  };
  Line MakeKeyLine(std::string_view key, std::string_view value, int section) const;
  int FindSection(std::string_view section) const;
  int FindKey(int section_line, std::string_view key) const;
  void Renumber();

  std::vector<Line> lines_;
  std::string eol_ = "\n";
  bool bom_ = false;
  bool complete_ = true;
  std::string foreign_encoding_;
};

}  // namespace pelorin
