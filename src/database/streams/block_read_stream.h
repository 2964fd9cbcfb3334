#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "database/streams/stream.h"

namespace pelorin {

// A read-only stream over a regular file whose size was taken when it was opened (the stream
// reads no further). The stream keeps its own position: reads are served from one block read
// ahead with pread, so seeking, asking the position or the size cost no system call. The first
// block is short (a reader of a file's start, such as the plain part of a database, often
// needs no more, and the copy of what it does not need would cost more than a second read);
// later blocks are full, so that a small file takes at most two reads. The block's memory is
// kept for the next stream on the same thread (a folder's files are read one after the other),
// holding file bytes no stream serves before it has read them itself. The descriptor stays its
// owner's, open for the stream's lifetime. A failed read raises SystemError naming the file;
// writing raises EWriteError.
class TBlockReadStream final : public TStream {
 public:
  static constexpr size_t kBlock = 65536;
  static constexpr size_t kFirstBlock = 1024;

  // `path` names the file in error messages; it must outlive the stream.
  TBlockReadStream(int fd, int64_t size, std::string_view path);
  ~TBlockReadStream() override;

  size_t Read(void* buffer, size_t count) override;
  size_t Write(const void* buffer, size_t count) override;
  // Any position from 0 on, also past the end (reads there give nothing); a negative one raises
  // EStreamError.
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return size_; }

 private:
  // Reads up to `count` bytes at `offset` of the file; fewer only at its end.
  size_t ReadAt(uint8_t* out, size_t count, int64_t offset);

  int fd_;
  int64_t size_;
  std::string_view path_;
  int64_t position_ = 0;
  std::unique_ptr<uint8_t[]> block_;  // the thread's kept block, or made at the first read
  size_t blockCapacity_ = 0;
  bool firstRead_ = true;
  int64_t blockStart_ = 0;  // file offset of block_[0]
  size_t blockLength_ = 0;  // bytes of block_ that hold file data
};

}  // namespace pelorin
