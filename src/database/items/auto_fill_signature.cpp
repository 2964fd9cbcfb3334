/*
 * Turns the text of a stored web form into the short base64 string it is compared by.
 * AutoFillSignature makes a salt from the record's GUID and the form's index and passes it to
 * Pbkdf2HmacSha1, which keys one THmacSha1 with the text and reuses it for every round.
 * FastAutoFillSignature is a separate path with a single unsalted hash.
 */
#include "database/items/auto_fill_signature.h"

#include <algorithm>
#include <cstring>

#include "crypto/base64.h"
#include "crypto/secure_wipe.h"
#include "crypto/sha1.h"
#include "platform/memory/secure_buffer.h"

namespace pelorin {

namespace {

constexpr size_t kBlock = 64;
constexpr size_t kDigest = 20;

// HMAC-SHA1 with the key's inner and outer pads prepared once.
class THmacSha1 {
 public:
  explicit THmacSha1(std::string_view key) : inner_(kBlock), outer_(kBlock) {
    SecureBuffer k(kBlock);
    // A key longer than 64 bytes is replaced by its 20-byte digest; HMAC needs the rest of the
    // block to be zero.
    if (key.size() > kBlock) {
      TDCP_sha1 hash;
      hash.Init();
      hash.Update(key.data(), key.size());
      hash.Final(k.data());
    } else if (!key.empty()) {
      std::memcpy(k.data(), key.data(), key.size());
    }
    for (size_t i = 0; i < kBlock; ++i) {
      inner_[i] = static_cast<uint8_t>(k[i] ^ 0x36);
      outer_[i] = static_cast<uint8_t>(k[i] ^ 0x5C);
    }
  }

  // `out` may be the same buffer as `data`, as in the rounds below: the input is fully hashed into
  // `inner` before `out` is written.
  void Mac(const void* data, size_t size, const void* more, size_t moreSize, uint8_t* out) {
    uint8_t inner[kDigest];
    TDCP_sha1 hash;
    hash.Init();
    hash.Update(inner_.data(), kBlock);
    hash.Update(data, size);
    if (moreSize > 0) hash.Update(more, moreSize);
    hash.Final(inner);
    hash.Init();
    hash.Update(outer_.data(), kBlock);
    hash.Update(inner, kDigest);
    hash.Final(out);
    SecureZero(inner, sizeof inner);
  }

 private:
  SecureBuffer inner_;
  SecureBuffer outer_;
};

}  // namespace

std::string Pbkdf2HmacSha1(std::string_view password, std::string_view salt, uint32_t rounds,
                           size_t length) {
  THmacSha1 mac(password);
  std::string out;
  out.reserve(length);
  uint8_t u[kDigest];
  uint8_t t[kDigest];
  for (uint32_t block = 1; out.size() < length; ++block) {
    // Block numbers start at 1 and are big-endian, unlike the form index in the salt.
    const uint8_t index[4] = {static_cast<uint8_t>(block >> 24), static_cast<uint8_t>(block >> 16),
                              static_cast<uint8_t>(block >> 8), static_cast<uint8_t>(block)};
    mac.Mac(salt.data(), salt.size(), index, sizeof index, u);
    std::memcpy(t, u, kDigest);
    for (uint32_t r = 1; r < rounds; ++r) {
      mac.Mac(u, kDigest, nullptr, 0, u);
      for (size_t i = 0; i < kDigest; ++i) t[i] ^= u[i];
    }
    // The last block is cut to what is missing: a length of 50 takes 20, 20 and 10 bytes.
    out.append(reinterpret_cast<const char*>(t), std::min(kDigest, length - out.size()));
  }
  SecureZero(u, sizeof u);
  SecureZero(t, sizeof t);
  return out;
}

std::string AutoFillSignature(std::string_view text, const TGuid& recordGuid, uint32_t formIndex) {
  std::string salt(reinterpret_cast<const char*>(recordGuid.bytes.data()), recordGuid.bytes.size());
  // Index 258 adds the bytes 02 01 00 00; another order would make stored signatures stop
  // matching.
  for (int i = 0; i < 4; ++i) salt.push_back(static_cast<char>((formIndex >> (8 * i)) & 0xFF));
  const std::string derived = Pbkdf2HmacSha1(text, salt, kAutoFillSignatureRounds, kDigest);
  return Base64EncodeString(derived);
}

std::string FastAutoFillSignature(std::string_view text) {
  TDCP_sha1 hash;
  hash.Init();
  hash.Update(text.data(), text.size());
  uint8_t digest[kDigest];
  hash.Final(digest);
  std::string out = Base64EncodeString(std::string_view(reinterpret_cast<char*>(digest), kDigest));
  SecureZero(digest, sizeof digest);
  return out;
}

}  // namespace pelorin
