#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelorin {

// A security identifier (SID) of an operating-system account. Accounts of this system map to
// SIDs so that databases store them the way they store Windows accounts:
//   a user with uid N      S-1-22-1-N
//   a group with gid N     S-1-22-2-N
//   everyone               S-1-1-0
// The binary form is the standard SID layout: revision (1), the count of sub-authorities, the
// 48-bit identifier authority in big-endian order, then every sub-authority as a 32-bit
// little-endian number. Databases keep that binary form as a byte string.
class Sid {
 public:
  static constexpr uint8_t kRevision = 1;
  static constexpr size_t kMaxSubAuthorities = 15;
  static constexpr uint64_t kMaxAuthority = 0xFFFFFFFFFFFFull;
  // Identifier authorities and first sub-authorities of the account scheme above.
  static constexpr uint64_t kWorldAuthority = 1;
  static constexpr uint64_t kUnixAuthority = 22;
  static constexpr uint32_t kUnixUsers = 1;
  static constexpr uint32_t kUnixGroups = 2;

  // The SID; nothing when the authority or the number of sub-authorities is out of range.
  static std::optional<Sid> Make(uint64_t authority, std::vector<uint32_t> sub_authorities);
  static Sid ForUser(uid_t uid);
  static Sid ForGroup(gid_t gid);
  static Sid Everyone();

  // Reads the binary form; nothing unless the bytes are exactly one well-formed SID.
  static std::optional<Sid> FromBytes(std::string_view bytes);
  // Reads the text form "S-1-<authority>-<sub>-..."; decimal numbers only, nothing on any other
  // text.
  static std::optional<Sid> Parse(std::string_view text);

  std::string Bytes() const;
  std::string ToString() const;

  uint64_t Authority() const { return authority_; }
  const std::vector<uint32_t>& SubAuthorities() const { return sub_authorities_; }

  // The uid of a user SID or the gid of a group SID of the scheme above.
  std::optional<uid_t> UserId() const;
  std::optional<gid_t> GroupId() const;
  bool IsEveryone() const;

  bool operator==(const Sid&) const = default;

 private:
  Sid(uint64_t authority, std::vector<uint32_t> sub_authorities)
      : authority_(authority), sub_authorities_(std::move(sub_authorities)) {}

  uint64_t authority_ = 0;
  std::vector<uint32_t> sub_authorities_;
};

// True when both byte strings are well-formed SIDs and equal. A malformed or empty value
// matches nothing, not even itself.
bool EqualSid(std::string_view a, std::string_view b);

}  // namespace pelorin
