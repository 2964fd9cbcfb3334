#pragma once

#include <cstdint>
#include <string>

#include "database/streams/stream.h"
#include "platform/files/checked_io.h"

namespace pelorin {

// An unbuffered stream over a file descriptor it owns. Every call is checked; failures raise
// SystemError naming the file. Used for attachment contents and their temporary files.
class TFdStream final : public TStream {
 public:
  // Opens path for reading (the file must exist).
  static TFdStream OpenRead(const std::string& path);

  TFdStream(UniqueFd fd, std::string path) : fd_(std::move(fd)), path_(std::move(path)) {}
  TFdStream(TFdStream&& other) noexcept
      : fd_(std::move(other.fd_)), path_(std::move(other.path_)) {}

  size_t Read(void* buffer, size_t count) override;
  size_t Write(const void* buffer, size_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override;

  int Fd() const { return fd_.Get(); }
  const std::string& Path() const { return path_; }
  // Closes the file, reporting a failed close.
  void Close() { fd_.Close(path_); }

 private:
  UniqueFd fd_;
  std::string path_;
};

}  // namespace pelorin
