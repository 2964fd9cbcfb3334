/*
 * Turns language packs and the settings records inside them into structures and back, in a fixed
 * little-endian layout. Parsing goes through a Reader that moves forward over a view of the
 * caller's bytes; a pack hands its record's slice to ParseLanguageRecord, which runs a Reader of
 * its own. Malformed input ends in ELUInvalidResLibrary, so a caller gets a complete result or
 * none. The built-in record is made by the same serializer that writes a pack's record.
 */
#include "gui/languages/language_file.h"

#include "gui/languages/language_errors.h"
#include "platform/text_time/text.h"

namespace pelorin {

namespace {

constexpr char kPackMagic[] = "PLNG";
constexpr uint32_t kPackVersion = 1;

[[noreturn]] void Invalid(std::string_view reason) {
  std::string message = LoadResString("Invalid resource file format");
  if (!reason.empty()) {
    message += "\r\n" + LoadResString(reason);
  }
  throw ELUInvalidResLibrary(message);
}

// Reads little-endian values from a span, failing instead of reading past its end.
class Reader {
 public:
  // `record` only picks the error for running out of bytes: "Stream read error" for a bare record,
  // the two-line message for a pack.
  Reader(std::string_view bytes, bool record) : bytes_(bytes), record_(record) {}
  size_t Remaining() const { return bytes_.size() - pos_; }
  std::string_view Take(size_t count) {
    // Comparing with what remains, instead of adding to pos_, cannot overflow; pos_ never passes
    // the end, so Remaining() does not wrap. The view returned points into the caller's bytes.
    if (count > Remaining()) {
      Short();
    }
    const std::string_view out = bytes_.substr(pos_, count);
    pos_ += count;
    return out;
  }
  uint16_t U16() {
    const std::string_view b = Take(2);
    return static_cast<uint16_t>(static_cast<uint8_t>(b[0]) | (static_cast<uint8_t>(b[1]) << 8));
  }
  uint32_t U32() {
    const std::string_view b = Take(4);
    uint32_t v = 0;
    // Highest byte first: the bytes 61 03 00 00 give 0x361.
    for (int i = 3; i >= 0; --i) {
      v = (v << 8) | static_cast<uint8_t>(b[static_cast<size_t>(i)]);
    }
    return v;
  }

 private:
  [[noreturn]] void Short() const {
    if (record_) {
      throw ELUInvalidResLibrary(LoadResString("Stream read error"));
    }
    Invalid("The file ends inside its data.");
  }
  std::string_view bytes_;
  size_t pos_ = 0;
  bool record_;
};

void PutU16(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}

void PutU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) {
    out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  }
}

}  // namespace

LanguageRecord ParseLanguageRecord(std::string_view bytes, std::string_view magic) {
  Reader in(bytes, true);
  LanguageRecord r;
  if (bytes.size() < 4 || bytes.substr(0, 4) != magic) {
    throw ELUInvalidResLibrary(LoadResString("Invalid resource file format"));
  }
  r.magic = std::string(in.Take(4));
  r.value = in.U32();
  r.lang_id = in.U16();
  const uint16_t name_length = in.U16();
  r.name = std::string(in.Take(name_length));
  const uint16_t wide_length = in.U16();
  // The length counts UTF-16 units, so "English" has 7 and takes 14 bytes.
  const std::string_view wide = in.Take(2u * wide_length);
  r.wide_name.reserve(wide_length);
  for (size_t i = 0; i < wide.size(); i += 2) {
    r.wide_name.push_back(static_cast<char16_t>(static_cast<uint8_t>(wide[i]) |
                                                (static_cast<uint8_t>(wide[i + 1]) << 8)));
  }
  in.Take(4);  // not interpreted
  // Extra is optional, but one to three leftover bytes raise the read error. Bytes after Extra are
  // ignored, which lets the closing zero byte of SerializeLanguageRecord through.
  if (in.Remaining() > 0) {
    r.extra = in.U32();
  }
  return r;
}

std::string SerializeLanguageRecord(const LanguageRecord& record) {
  std::string out;
  out.append(record.magic.substr(0, 4));
  // A shorter magic is padded with spaces, which keeps Value at offset 4.
  out.resize(4, ' ');
  PutU32(out, record.value);
  PutU16(out, record.lang_id);
  // Cut to what a u16 can state, so the length written matches the bytes that follow.
  const size_t name_length = std::min<size_t>(record.name.size(), 0xFFFF);
  PutU16(out, static_cast<uint16_t>(name_length));
  out.append(record.name.substr(0, name_length));
  const size_t wide_length = std::min<size_t>(record.wide_name.size(), 0xFFFF);
  PutU16(out, static_cast<uint16_t>(wide_length));
  for (size_t i = 0; i < wide_length; ++i) {
    PutU16(out, static_cast<uint16_t>(record.wide_name[i]));
  }
  // The length is given because the second byte is zero and would end a C string.
  out.append("\x06\x00\xBA\xAB", 4);
  PutU32(out, record.extra);
  out.push_back('\0');
  return out;
}

std::string BuiltInLanguageRecord(std::string_view magic) {
  LanguageRecord r;
  r.magic = std::string(magic);
  r.value = kBuiltInLanguageValue;
  r.lang_id = kBuiltInLangId;
  r.name = "English";
  r.wide_name = u"English";
  // For "English" this makes 4 + 4 + 2 + 2 + 7 + 2 + 14 + 4 + 4 + 1 = 44 bytes.
  return SerializeLanguageRecord(r);
}

LanguagePack ParseLanguagePack(std::string_view bytes) {
  if (bytes.size() > kMaxLanguagePackSize) {
    Invalid("The file is too large.");
  }
  Reader in(bytes, false);
  if (bytes.size() < 4 || in.Take(4) != kPackMagic) {
    Invalid("This is not a language file.");
  }
  if (in.U32() != kPackVersion) {
    Invalid("The file has an unknown format version.");
  }
  const uint32_t record_size = in.U32();
  if (record_size > kMaxLanguageRecordSize || record_size > in.Remaining()) {
    Invalid("The settings record has a wrong size.");
  }
  LanguagePack pack;
  // The record gets exactly its slice, so its own lengths cannot reach into the texts; bytes it
  // leaves unread are skipped.
  pack.record = ParseLanguageRecord(in.Take(record_size), kLibraryRecordMagic);
  const uint32_t count = in.U32();
  // Each text takes at least its two sizes.
  if (count > kMaxLanguageTexts || count > in.Remaining() / 8) {
    Invalid("The file holds a wrong number of texts.");
  }
  for (uint32_t i = 0; i < count; ++i) {
    // Key, then text: views into `bytes`, copied only when stored.
    std::string_view parts[2];
    for (std::string_view& part : parts) {
      const uint32_t size = in.U32();
      if (size > kMaxLanguageTextSize || size > in.Remaining()) {
        Invalid("A text has a wrong size.");
      }
      part = in.Take(size);
      if (!IsValidUtf8(part)) {
        Invalid("A text is not valid UTF-8.");
      }
    }
    // An empty text is accepted; an empty key is not.
    if (parts[0].empty()) {
      Invalid("A text has no key.");
    }
    if (!pack.strings.emplace(std::string(parts[0]), std::string(parts[1])).second) {
      Invalid("A text is in the file twice.");
    }
  }
  if (in.Remaining() != 0) {
    Invalid("The file has data after its end.");
  }
  return pack;
}

std::string SerializeLanguagePack(const LanguagePack& pack) {
  std::string out(kPackMagic, 4);
  PutU32(out, kPackVersion);
  const std::string record = SerializeLanguageRecord(pack.record);
  PutU32(out, static_cast<uint32_t>(record.size()));
  out += record;
  PutU32(out, static_cast<uint32_t>(pack.strings.size()));
  for (const auto& [key, text] : pack.strings) {
    PutU32(out, static_cast<uint32_t>(key.size()));
    out += key;
    PutU32(out, static_cast<uint32_t>(text.size()));
    out += text;
  }
  return out;
}

}  // namespace pelorin
