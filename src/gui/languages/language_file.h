#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "gui/languages/resource_strings.h"

namespace pelorin {

// The settings record that names a module's language and ties a language pack to the program's
// build. Little-endian: magic (4 characters: "KEXE" for the program, "LDLL" for a pack), u32
// Value (build tag), u16 LangId, u16 name length, the 8-bit name, u16 wide length, the UTF-16
// name, 4 bytes not interpreted, and u32 Extra when more than 4 bytes follow the wide name.
struct LanguageRecord {
  std::string magic;
  uint32_t value = 0;
  uint16_t lang_id = 0;
  std::string name;
  std::u16string wide_name;
  uint32_t extra = 0;
};

inline constexpr char kExeRecordMagic[] = "KEXE";
inline constexpr char kLibraryRecordMagic[] = "LDLL";
// The build tag of this program's texts; a pack made for another build is never used.
inline constexpr uint32_t kBuiltInLanguageValue = 0x361;
inline constexpr uint16_t kBuiltInLangId = 9;  // English

// Reads a record that must begin with `magic`. Raises ELUInvalidResLibrary: "Invalid resource
// file format" for another magic, "Stream read error" when the bytes end inside a field.
LanguageRecord ParseLanguageRecord(std::string_view bytes, std::string_view magic);
// The bytes of a record (the 4 uninterpreted bytes as the built-in records have them, then
// Extra and one zero byte).
std::string SerializeLanguageRecord(const LanguageRecord& record);
// The program's own records (44 bytes each; the same content under either magic).
std::string BuiltInLanguageRecord(std::string_view magic);

// A language pack: a data file beside the program holding the "LDLL" record and the program's
// texts in another language, each keyed by its built-in English form. Layout (little-endian):
// "PLNG", u32 format version 1, u32 record size, the record, u32 text count, then per text a
// u32 key size, the key, a u32 text size and the text (UTF-8 both). Nothing else may follow.
// Every size is checked against what remains and against the caps below before anything is
// allocated; the file is data only and never run.
struct LanguagePack {
  LanguageRecord record;
  StringTable strings;
};

inline constexpr size_t kMaxLanguagePackSize = 16u << 20;
inline constexpr size_t kMaxLanguageRecordSize = 4096;
inline constexpr size_t kMaxLanguageTexts = 100000;
inline constexpr size_t kMaxLanguageTextSize = 65536;

// Raises ELUInvalidResLibrary ("Invalid resource file format", with the reason on a second line)
// for anything that is not a whole, well-formed pack.
LanguagePack ParseLanguagePack(std::string_view bytes);
std::string SerializeLanguagePack(const LanguagePack& pack);

}  // namespace pelorin
