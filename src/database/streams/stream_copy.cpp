/*
 * Carries bytes between two streams through one heap buffer, reading each piece whole before
 * writing it.
 */
#include "database/streams/stream_copy.h"

#include <algorithm>
#include <memory>

#include "crypto/secure_wipe.h"

namespace pelorin {

namespace {

constexpr size_t kPiece = 65536;

struct WipedScratch {
  std::unique_ptr<uint8_t[]> data{new uint8_t[kPiece]};
  ~WipedScratch() { SecureZero(data.get(), kPiece); }
};

}  // namespace

void CopyStreamData(TStream& source, TStream& dest, int64_t count) {
  if (count <= 0) {
    return;
  }
  WipedScratch scratch;
  auto left = static_cast<uint64_t>(count);
  while (left > 0) {
    // The minimum is taken in 64 bits, before narrowing: 150000 bytes go as 65536, 65536 and
    // 18928.
    const size_t piece = static_cast<size_t>(std::min<uint64_t>(left, kPiece));
    source.ReadBuffer(scratch.data.get(), piece);
    dest.WriteBuffer(scratch.data.get(), piece);
    left -= piece;
  }
}

}  // namespace pelorin
