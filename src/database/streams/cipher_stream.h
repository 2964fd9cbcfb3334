#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "crypto/dcp_cipher.h"
#include "database/streams/stream.h"

namespace pelorin {

// One stage of a container's cipher cascade: what is written is encrypted onto the inner
// stream, what is read from the inner stream comes out decrypted. The data move in pieces of
// at most 8192 bytes, and the cipher's chaining value runs on from call to call, so a stage is
// one chain over everything that passes it.
class TCipherStream : public TStream {
 public:
  static constexpr size_t kPieceSize = 8192;

  // Over an inner stream that the caller keeps.
  TCipherStream(TStream& inner, std::unique_ptr<TDCP_cipher> cipher);
  // Over an inner stream that this stage owns and frees.
  TCipherStream(std::unique_ptr<TStream> inner, std::unique_ptr<TDCP_cipher> cipher);
  ~TCipherStream() override;

  // Encrypts and writes piece by piece; stops early when the inner stream takes less.
  size_t Write(const void* buffer, size_t count) override;
  // Reads and decrypts piece by piece; stops after a short piece.
  size_t Read(void* buffer, size_t count) override;
  // The stage is sequential: Seek moves nothing and answers 0.
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;

  bool OwnsInner() const { return owned_ != nullptr; }
  TDCP_cipher& Cipher() { return *cipher_; }
  // Reading: the inner stream ended in the middle of a cipher block. A stage writes whole
  // blocks only, so what is read after the last whole block did not come from it (a file cut
  // short, or bytes that follow the container) and decrypts to garbage.
  bool EndedMidBlock() const { return endedMidBlock_; }

 private:
  std::unique_ptr<TStream> owned_;
  TStream& inner_;
  std::unique_ptr<TDCP_cipher> cipher_;
  std::array<uint8_t, kPieceSize> buffer_;
  uint64_t bytesRead_ = 0;
  bool endedMidBlock_ = false;
};

}  // namespace pelorin
