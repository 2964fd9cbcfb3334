// The direct way the container and the attachment archive are compared with: zlib's compress2
// at the default level, padded to whole blocks, then our Rijndael in CBC keyed from a password.
#pragma once

#include <zlib.h>

#include <string>

#include "crypto/rijndael.h"
#include "crypto/sha256.h"

namespace pelorin::bench {

// `aes` is passed in so that a caller compressing many texts keys one cipher object again and
// again, as it would in a loop of its own.
inline std::string CompressAndEncrypt(const std::string& text, const char* password,
                                      TDCP_rijndael& aes) {
  uLongf size = compressBound(text.size());
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size,
            reinterpret_cast<const Bytef*>(text.data()), text.size(), Z_DEFAULT_COMPRESSION);
  out.resize((size + 15) / 16 * 16);
  aes.InitFromString(password, TDCP_sha256::StaticClass());
  aes.EncryptCBC(out.data(), out.data(), out.size());
  return out;
}

}  // namespace pelorin::bench
