#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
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
//
// Every look-up goes through an index of the sections and keys by their folded names, so that
// reading, changing or listing one name costs the same in a file of a hundred sections as in one
// of a hundred thousand.
class IniDocument {
 public:
  static constexpr size_t kMaxFileSize = 2u << 20;
  static constexpr size_t kMaxLines = 100000;
  static constexpr size_t kMaxLineLength = 64u << 10;
  static constexpr size_t kMaxWarnings = 20;

  IniDocument() = default;
  IniDocument(const IniDocument& other);
  IniDocument& operator=(const IniDocument& other);
  // A moved document keeps its lines' nodes, so its index stays valid.
  IniDocument(IniDocument&&) = default;
  IniDocument& operator=(IniDocument&&) = default;
  ~IniDocument() = default;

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
  // A line as read, with the place of its name (section or key) and of its value (as read:
  // trimmed, quotes removed) within it.
  struct Line {
    std::string raw;
    std::string eol;  // the line's own end ("" for a last line without one)
    Kind kind = Kind::Other;
    uint32_t name_at = 0;
    uint32_t name_size = 0;
    uint32_t value_at = 0;
    uint32_t value_size = 0;
    const Line* section = nullptr;  // the owning section header line, nullptr for none

    std::string_view Name() const { return std::string_view(raw).substr(name_at, name_size); }
    std::string_view Value() const { return std::string_view(raw).substr(value_at, value_size); }
    void SetName(std::string_view part);  // part lies within raw
    void SetValue(std::string_view part);
  };
  using Lines = std::list<Line>;
  using LineIt = Lines::iterator;

  // The first header line of a section name, how many headers have the name, and the last line
  // of the first one's block that is not blank (where a new key of the section goes).
  struct SectionEntry {
    LineIt header;
    size_t count = 0;
    LineIt last_filled;
  };
  // A key name (folded) within the block of one header line.
  struct KeyName {
    const Line* section;
    std::string folded;
    bool operator==(const KeyName&) const = default;
  };
  struct KeyNameHash {
    size_t operator()(const KeyName& k) const noexcept;
  };
  // The first line of a key name in its block, and how many lines of the block have the name.
  struct KeyEntry {
    LineIt line;
    size_t count = 0;
  };

  Line MakeKeyLine(std::string_view key, std::string_view value, const Line* section) const;
  // The section entry of the name, nullptr for none; FindKey: the key's entry in the section's
  // first block, nullptr for none.
  SectionEntry* FindSection(std::string_view section);
  const SectionEntry* FindSection(std::string_view section) const;
  const KeyEntry* FindKey(const SectionEntry& section, std::string_view key) const;
  // Sets each line's section and builds the index from the lines.
  void Reindex();
  // Adds a key line (already in lines_, its section set) to the index.
  void IndexKey(LineIt line);
  // Takes the key line out of the index and the list (after the line, another line of the same
  // name in the block becomes the visible one).
  void EraseKeyLine(SectionEntry* section, LineIt line);

  Lines lines_;
  std::unordered_map<std::string, SectionEntry> sections_;  // by folded name
  std::unordered_map<KeyName, KeyEntry, KeyNameHash> keys_;
  std::string eol_ = "\n";
  bool bom_ = false;
  bool complete_ = true;
  std::string foreign_encoding_;
};

}  // namespace pelorin
