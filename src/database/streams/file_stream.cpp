/*
 * Turns small reads and writes into large ones on a SharedFile. Bytes wait in pending_ or are read
 * ahead in readBuffer_, but not both at once: Read, Seek and Size first flush pending_, and Write
 * first drops the read-ahead. While bytes are read ahead, the file stands that far beyond the
 * stream, which relative moves have to make up for. A failed write is noted by Remember before it
 * is thrown on.
 */
#include "database/streams/file_stream.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace pelorin {

TFileStream::TFileStream(SharedFile&& file) : owned_(std::move(file)), file_(&owned_) {}

TFileStream::TFileStream(SharedFile& borrowed) : file_(&borrowed) {}

TFileStream::~TFileStream() {
  try {
    FlushBuffer();
  } catch (...) {
    // A writer that cares has called Flush; nothing can be reported from here.
  }
  try {
    // A borrowed file goes on from where this stream stopped reading.
    DropReadAhead();
  } catch (...) {
    // The owner positions the file before its next use of it.
  }
}

// After 10 bytes are delivered from a block of 65536 read at offset 0, 65526 are still ahead;
// seeking back by that much puts the file at 10, where the stream is.
void TFileStream::DropReadAhead() {
  const size_t ahead = ReadAhead();
  readNext_ = readEnd_ = 0;
  if (ahead != 0) file_->Seek(-static_cast<int64_t>(ahead), SEEK_CUR);
}

void TFileStream::FlushBuffer() {
  if (pending_.empty()) return;
  if (WriteFault) {
    if (const int error = WriteFault(); error != 0) {
      pending_.clear();
      const SystemError e("Cannot write " + file_->Path(), error);
      Remember(e);
      throw e;
    }
  }
  // The data leave pending_ before the write is tried, so a failed block is not written again by a
  // later flush or the destructor.
  std::vector<uint8_t> data;
  data.swap(pending_);
  WriteToFile(data.data(), data.size());
}

void TFileStream::WriteToFile(const void* data, size_t size) {
  try {
    file_->Write(data, size);
  } catch (const SystemError& e) {
    Remember(e);
    throw;
  }
}

void TFileStream::Remember(const SystemError& e) {
  // Later failures are often consequences of the first, so the first one stays.
  if (LastErrorNumber != 0) return;
  LastErrorNumber = e.ErrorNumber();
  LastErrorText = "Cannot write " + file_->Path();
}

void TFileStream::Flush() { FlushBuffer(); }

size_t TFileStream::Read(void* buffer, size_t count) {
  FlushBuffer();
  size_t done = 0;
  auto* out = static_cast<uint8_t*>(buffer);
  while (done < count) {
    if (ReadAhead() != 0) {
      const size_t n = std::min(ReadAhead(), count - done);
      std::memcpy(out + done, readBuffer_.get() + readNext_, n);
      readNext_ += n;
      done += n;
      continue;
    }
    if (count - done >= kReadBuffer) {
      // A large read goes straight into the caller's buffer.
      const size_t n = file_->Read(out + done, count - done);
      if (n == 0) break;
      done += n;
      continue;
    }
    if (readBuffer_ == nullptr)
      readBuffer_ = std::make_unique_for_overwrite<uint8_t[]>(kReadBuffer);
    const size_t n = file_->Read(readBuffer_.get(), kReadBuffer);
    if (n == 0) break;
    readNext_ = 0;
    readEnd_ = n;
  }
  return done;
}

size_t TFileStream::Write(const void* buffer, size_t count) {
  if (count == 0) return 0;
  // Without this the new bytes would land after the block read ahead instead of at the stream's
  // position.
  DropReadAhead();
  // With 65000 bytes pending, a write of 1000 flushes the 65000 and is then buffered itself. A
  // write of kWriteBuffer or more that does not fit goes straight to the file, after the flush,
  // which keeps the order.
  if (pending_.size() + count > kWriteBuffer) {
    FlushBuffer();
    if (count >= kWriteBuffer) {
      if (WriteFault) {
        if (const int error = WriteFault(); error != 0) {
          const SystemError e("Cannot write " + file_->Path(), error);
          Remember(e);
          throw e;
        }
      }
      WriteToFile(buffer, count);
      return count;
    }
  }
  // A flush swaps the storage away, so the full size is reserved again here and the vector does
  // not grow step by step.
  if (pending_.capacity() == 0) pending_.reserve(kWriteBuffer);
  const auto* in = static_cast<const uint8_t*>(buffer);
  pending_.insert(pending_.end(), in, in + count);
  return count;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  // Outside the try block, so a failed write of buffered data stays a SystemError and is not
  // reported as a bad position.
  FlushBuffer();
  const int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET
                     : origin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                        : SEEK_END;
  if (origin == TSeekOrigin::soBeginning && offset < 0) {
    throw EStreamError("Invalid stream position");
  }
  try {
    if (origin == TSeekOrigin::soCurrent && offset <= static_cast<int64_t>(ReadAhead()) &&
        offset >= -static_cast<int64_t>(readNext_)) {
      // Within the block read ahead (asking the position, or stepping back over a few bytes
      // just read): the block stays.
      readNext_ = static_cast<size_t>(static_cast<int64_t>(readNext_) + offset);
      return static_cast<int64_t>(file_->Seek(0, SEEK_CUR)) - static_cast<int64_t>(ReadAhead());
    }
    if (origin == TSeekOrigin::soCurrent) {
      // A relative offset counts from the stream's position, so the file must first come back to
      // it.
      DropReadAhead();
    } else {
      readNext_ = readEnd_ = 0;  // the target does not depend on where the file stands
    }
    return static_cast<int64_t>(file_->Seek(offset, whence));
  } catch (const SystemError&) {
    throw EStreamError("Invalid stream position");
  }
}

int64_t TFileStream::Size() {
  // Buffered bytes may extend the file; they count only once written.
  FlushBuffer();
  return static_cast<int64_t>(file_->Size());
}

}  // namespace pelorin
