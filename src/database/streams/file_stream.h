#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "database/streams/stream.h"
#include "platform/files/file_share.h"

namespace pelorin {

// A stream over an open file. Writes are gathered in a buffer and reach the file in large
// blocks (at a seek, a read, Flush, or when the buffer is full); reads are served from a block
// read ahead, so that many small reads cost one system call; every system call is checked
// and a failure raises SystemError naming the file. The file's own position is the stream's
// again whenever the stream writes, seeks far, or ends. The file is either owned (moved in) or
// borrowed from its owner, who keeps it open for the stream's lifetime.
class TFileStream : public TStream {
 public:
  static constexpr size_t kWriteBuffer = 65536;
  static constexpr size_t kReadBuffer = 65536;

  explicit TFileStream(SharedFile&& file);
  explicit TFileStream(SharedFile& borrowed);
  // Unwritten data are written here; a failure at this point is lost, so writers call Flush.
  ~TFileStream() override;

  size_t Read(void* buffer, size_t count) override;
  size_t Write(const void* buffer, size_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override;

  // Writes the buffered data to the file (no fsync).
  void Flush();
  SharedFile& File() { return *file_; }

  // Test seam: called before every write to the file; a non-zero result makes that write fail
  // with this errno.
  std::function<int()> WriteFault;
  // The first write failure of the file itself (errno, 0 = none) with its message: a layer
  // above that turns it into an error of its own keeps the cause here.
  int LastErrorNumber = 0;
  std::string LastErrorText;

 private:
  void FlushBuffer();
  void WriteToFile(const void* data, size_t size);
  void Remember(const SystemError& e);
  // Bytes read ahead and not yet delivered.
  size_t ReadAhead() const { return readEnd_ - readNext_; }
  // Moves the file back over the bytes read ahead and forgets them.
  void DropReadAhead();

  SharedFile owned_;
  SharedFile* file_;
  std::vector<uint8_t> pending_;
  std::unique_ptr<uint8_t[]> readBuffer_;  // made at the first read
  size_t readNext_ = 0;
  size_t readEnd_ = 0;
};

}  // namespace pelorin
