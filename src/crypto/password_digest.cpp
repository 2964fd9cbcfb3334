/*
 * Produces the SHA-1 digest of a text, raw or as Base64, and compares byte strings without
 * stopping at the first difference.
 */
#include "crypto/password_digest.h"

#include "crypto/base64.h"
#include "crypto/secure_wipe.h"
#include "crypto/sha1.h"

namespace pelorin {

std::string Sha1Digest(std::string_view text) {
  std::string digest(static_cast<size_t>(TDCP_sha1::StaticClass().hashSize / 8), '\0');
  TDCP_sha1 hash;
  hash.Init();
  hash.UpdateString(text);
  hash.Final(digest.data());
  return digest;
}

std::string Sha1DigestBase64(std::string_view text) {
  std::string digest = Sha1Digest(text);
  std::string result = Base64EncodeString(digest);
  // The raw digest is zeroed once its Base64 text exists.
  SecureZero(digest.data(), digest.size());
  return result;
}

bool ConstantTimeEquals(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) {
    return false;
  }
  // As volatile, diff must be updated on each pass, so the loop runs to the end.
  volatile unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    diff = diff | static_cast<unsigned char>(a[i] ^ b[i]);
  }
  return diff == 0;
}

}  // namespace pelorin
