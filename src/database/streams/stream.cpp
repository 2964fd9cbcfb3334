/*
 * Builds whole-count transfers and a default Size on the virtual Read, Write and Seek.
 */
#include "database/streams/stream.h"

namespace pelorin {

int64_t TStream::Size() {
  const int64_t position = Seek(0, TSeekOrigin::soCurrent);
  const int64_t size = Seek(0, TSeekOrigin::soEnd);
  // Size moves the position for a moment, so the stream must be able to seek.
  Seek(position, TSeekOrigin::soBeginning);
  return size;
}

void TStream::ReadBuffer(void* buffer, size_t count) {
  if (count != 0 && Read(buffer, count) != count) {
    throw EReadError();
  }
}

void TStream::WriteBuffer(const void* buffer, size_t count) {
  if (count != 0 && Write(buffer, count) != count) {
    throw EWriteError();
  }
}

}  // namespace pelorin
