/*
 * Encrypts on the way down and decrypts on the way up, in pieces, with one cipher object carrying
 * its state across calls. Stages can be stacked, each using the next as its inner stream.
 */
#include "database/streams/cipher_stream.h"

#include <algorithm>

#include "crypto/secure_wipe.h"

namespace pelorin {

TCipherStream::TCipherStream(TStream& inner, std::unique_ptr<TDCP_cipher> cipher)
    : inner_(inner), cipher_(std::move(cipher)) {}

TCipherStream::TCipherStream(std::unique_ptr<TStream> inner, std::unique_ptr<TDCP_cipher> cipher)
    : owned_(std::move(inner)), inner_(*owned_), cipher_(std::move(cipher)) {}

TCipherStream::~TCipherStream() { SecureZero(buffer_.data(), buffer_.size()); }

size_t TCipherStream::Write(const void* buffer, size_t count) {
  const auto* in = static_cast<const uint8_t*>(buffer);
  size_t done = 0;
  while (done < count) {
    const size_t piece = std::min(count - done, kPieceSize);
    // Encryption goes into the stage's own buffer, because the caller's data is const and must
    // stay unchanged.
    cipher_->Encrypt(in + done, buffer_.data(), piece);
    const size_t written = inner_.Write(buffer_.data(), piece);
    done += written;
    if (written < piece) {
      break;
    }
  }
  return done;
}

size_t TCipherStream::Read(void* buffer, size_t count) {
  // The ciphertext lands in the caller's buffer and is decrypted there, piece by piece.
  auto* out = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < count) {
    const size_t piece = std::min(count - done, kPieceSize);
    const size_t got = inner_.Read(out + done, piece);
    if (got == 0) {
      break;
    }
    cipher_->Decrypt(out + done, out + done, got);
    done += got;
    bytesRead_ += got;
    if (got < piece) {
      // The block size is given in bits, so 128 makes 16 bytes. The total over all calls counts,
      // not the last piece: 8192 + 100 = 8292 leaves 4 bytes over and sets the flag. The zero test
      // prevents a division by zero.
      const auto blockBytes = static_cast<uint64_t>(cipher_->Class().blockSize / 8);
      if (blockBytes != 0 && bytesRead_ % blockBytes != 0) {
        endedMidBlock_ = true;
      }
      break;
    }
  }
  return done;
}

int64_t TCipherStream::Seek(int64_t, TSeekOrigin) { return 0; }

}  // namespace pelorin
