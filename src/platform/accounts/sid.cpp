/*
 * Converts SIDs between their binary form, their text form and Sid values, and maps user and group
 * ids into and out of them. Both readers return nothing on malformed input. Authority and
 * sub-authority count are checked before a Sid is built from outside data, which lets Bytes write
 * them into six bytes and one byte without loss.
 */
#include "platform/accounts/sid.h"

#include <charconv>
#include <limits>

namespace pelorin {

namespace {

constexpr size_t kHeaderSize = 8;  // revision, count, 6 bytes of authority

// Reads one decimal number of at most `max`; leading zeros are allowed, signs and empty text are
// not.
template <typename T>
std::optional<T> ParseDecimal(std::string_view text, T max) {
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  // Parsing stops at the first non-digit, so "12x" is caught by comparing the end pointer. The
  // limit is tested in 64 bits before narrowing: 4294967296 is refused for a 32-bit field instead
  // of wrapping to 0.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value > max) {
    return std::nullopt;
  }
  return static_cast<T>(value);
}

}  // namespace

std::optional<Sid> Sid::Make(uint64_t authority, std::vector<uint32_t> sub_authorities) {
  if (authority > kMaxAuthority || sub_authorities.size() > kMaxSubAuthorities) {
    return std::nullopt;
  }
  return Sid(authority, std::move(sub_authorities));
}

Sid Sid::ForUser(uid_t uid) {
  return Sid(kUnixAuthority, {kUnixUsers, static_cast<uint32_t>(uid)});
}

Sid Sid::ForGroup(gid_t gid) {
  return Sid(kUnixAuthority, {kUnixGroups, static_cast<uint32_t>(gid)});
}

Sid Sid::Everyone() { return Sid(kWorldAuthority, {0}); }

std::optional<Sid> Sid::FromBytes(std::string_view bytes) {
  if (bytes.size() < kHeaderSize) return std::nullopt;
  // Plain char may be signed; without this cast a byte such as 0xFF would widen to a negative
  // number and spoil the shifts.
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
  if (byte(0) != kRevision) return std::nullopt;
  const size_t count = byte(1);
  // The size must match exactly, so trailing bytes are refused too: a count of 2 needs 8 + 4 * 2 =
  // 16 bytes.
  if (count > kMaxSubAuthorities || bytes.size() != kHeaderSize + 4 * count) return std::nullopt;
  uint64_t authority = 0;
  for (size_t i = 2; i < kHeaderSize; ++i) authority = (authority << 8) | byte(i);
  std::vector<uint32_t> subs(count);
  for (size_t n = 0; n < count; ++n) {
    const size_t at = kHeaderSize + 4 * n;
    subs[n] = static_cast<uint32_t>(byte(at)) | static_cast<uint32_t>(byte(at + 1)) << 8 |
              static_cast<uint32_t>(byte(at + 2)) << 16 | static_cast<uint32_t>(byte(at + 3)) << 24;
  }
  return Sid(authority, std::move(subs));
}

std::optional<Sid> Sid::Parse(std::string_view text) {
  if (!text.starts_with("S-")) return std::nullopt;
  text.remove_prefix(2);
  std::vector<std::string_view> parts;
  while (true) {
    const size_t dash = text.find('-');
    parts.push_back(text.substr(0, dash));
    if (dash == std::string_view::npos) break;
    text.remove_prefix(dash + 1);
    // Bounds the work on long input. The revision, the authority and 15 sub-authorities make 17
    // parts; an 18th that ends the text gets past here and is refused by Make.
    if (parts.size() > kMaxSubAuthorities + 2) return std::nullopt;
  }
  // An unreadable revision yields an empty optional, which also compares unequal to kRevision.
  if (parts.size() < 2 || ParseDecimal<uint32_t>(parts[0], kRevision) != kRevision) {
    return std::nullopt;
  }
  const auto authority = ParseDecimal<uint64_t>(parts[1], kMaxAuthority);
  if (!authority) return std::nullopt;
  std::vector<uint32_t> subs;
  for (size_t i = 2; i < parts.size(); ++i) {
    const auto sub = ParseDecimal<uint32_t>(parts[i], std::numeric_limits<uint32_t>::max());
    if (!sub) return std::nullopt;
    subs.push_back(*sub);
  }
  return Make(*authority, std::move(subs));
}

std::string Sid::Bytes() const {
  std::string bytes;
  bytes.reserve(kHeaderSize + 4 * sub_authorities_.size());
  bytes.push_back(static_cast<char>(kRevision));
  bytes.push_back(static_cast<char>(sub_authorities_.size()));
  // Highest byte first, the reverse of the sub-authorities below: authority 22 becomes 00 00 00 00
  // 00 16, while sub-authority 1000 becomes E8 03 00 00.
  for (int shift = 40; shift >= 0; shift -= 8) {
    bytes.push_back(static_cast<char>((authority_ >> shift) & 0xFF));
  }
  for (const uint32_t sub : sub_authorities_) {
    for (int shift = 0; shift < 32; shift += 8) {
      bytes.push_back(static_cast<char>((sub >> shift) & 0xFF));
    }
  }
  return bytes;
}

std::string Sid::ToString() const {
  std::string text = "S-1-";
  text += std::to_string(authority_);
  for (const uint32_t sub : sub_authorities_) {
    text += '-';
    text += std::to_string(sub);
  }
  return text;
}

std::optional<uid_t> Sid::UserId() const {
  // Exactly two sub-authorities are required before the first is read, so S-1-22-1-1000 gives 1000
  // and the group SID S-1-22-2-1000 gives nothing.
  if (authority_ != kUnixAuthority || sub_authorities_.size() != 2 ||
      sub_authorities_[0] != kUnixUsers) {
    return std::nullopt;
  }
  return static_cast<uid_t>(sub_authorities_[1]);
}

std::optional<gid_t> Sid::GroupId() const {
  if (authority_ != kUnixAuthority || sub_authorities_.size() != 2 ||
      sub_authorities_[0] != kUnixGroups) {
    return std::nullopt;
  }
  return static_cast<gid_t>(sub_authorities_[1]);
}

bool Sid::IsEveryone() const { return *this == Everyone(); }

bool EqualSid(std::string_view a, std::string_view b) {
  // Checking one side is enough, since equal bytes make the other well-formed as well.
  return Sid::FromBytes(a).has_value() && a == b;
}

}  // namespace pelorin
