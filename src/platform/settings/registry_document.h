#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace pelorin {

// Value types, numbered like the Windows registry's REG_SZ, REG_BINARY and REG_DWORD.
enum class RegValueType : int { None = 0, String = 1, Binary = 3, Integer = 4 };

struct RegValue {
  std::string name;  // empty: the key's default value
  RegValueType type = RegValueType::None;
  std::string text;             // String
  uint32_t integer = 0;         // Integer
  std::vector<uint8_t> binary;  // Binary

  static RegValue String(std::string name, std::string text);
  static RegValue Integer(std::string name, uint32_t value);
  static RegValue Binary(std::string name, std::vector<uint8_t> bytes);
  bool operator==(const RegValue&) const = default;
};

// One registry file in memory: keys (full paths, "\" between parts) with their values. The
// text form is that of .reg files, in UTF-8:
//   [Software\Brevanta\Pelorin]
//   "Name"="text with \\ and \" escaped"
//   "Count"=dword:00000003
//   "Data"=hex:01,02,ff
//   @="the default value"
// Strings also take \n, \r, \t and \xHH escapes, so every text survives a round trip. Key and
// value names compare without regard to case. Damaged lines are skipped with a warning; values
// after a damaged key header are skipped up to the next sound one.
class RegistryDocument {
 public:
  static constexpr size_t kMaxFileSize = 4u << 20;
  static constexpr size_t kMaxLineLength = 1u << 20;
  static constexpr size_t kMaxWarnings = 20;

  // Never fails; problems go to `warnings` (at most kMaxWarnings, then a summary).
  static RegistryDocument Parse(std::string_view bytes,
                                std::vector<std::string>* warnings = nullptr);
  std::string Serialize() const;

  // "a\\b\\" and "\\a\b" name the key "a\b". Empty parts are dropped.
  static std::string NormalizePath(std::string_view path);
  // Throws pelorin::Exception for a key path with CR, LF or NUL, or that is too long.
  static void ValidatePath(std::string_view path);
  static void ValidateValueName(std::string_view name);

  // A key exists when it was created or when a key below it exists.
  bool KeyExists(std::string_view path) const;
  std::vector<std::string> SubkeyNames(std::string_view path) const;
  std::vector<std::string> ValueNames(std::string_view path) const;
  const RegValue* FindValue(std::string_view path, std::string_view name) const;

  // Return whether the document changed.
  bool CreateKey(std::string_view path);
  bool SetValue(std::string_view path, const RegValue& value);
  bool DeleteValue(std::string_view path, std::string_view name);
  // Deletes the key with everything below it.
  bool DeleteKey(std::string_view path);

  size_t KeyCount() const { return keys_.size(); }

 private:
  struct Key {
    std::string path;  // as first spelled
    std::vector<RegValue> values;
    std::map<std::string, size_t> index;  // folded value name -> position
  };
  Key* Find(std::string_view path);
  const Key* Find(std::string_view path) const;
  Key& Create(std::string_view normalized);

  std::map<std::string, Key> keys_;  // folded path -> key
};

}  // namespace pelorin
