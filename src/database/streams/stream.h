#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>

#include "crypto/exception.h"

namespace pelorin {

static_assert(std::endian::native == std::endian::little,
              "stored integers are little-endian and are copied in memory order");

// Errors of the stream layer. The read and write errors carry the texts callers show.
class EStreamError : public Exception {
 public:
  using Exception::Exception;
};

class EReadError : public EStreamError {
 public:
  EReadError() : EStreamError(kMessage) {}
  static constexpr const char* kMessage = "Stream read error";
};

class EWriteError : public EStreamError {
 public:
  EWriteError() : EStreamError(kMessage) {}
  static constexpr const char* kMessage = "Stream write error";
};

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

// A sequence of bytes with a position. Read and Write move as many bytes as they can and return
// that number; ReadBuffer and WriteBuffer insist on the whole count.
class TStream {
 public:
  TStream() = default;
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;
  virtual ~TStream() = default;

  virtual size_t Read(void* buffer, size_t count) = 0;
  virtual size_t Write(const void* buffer, size_t count) = 0;
  // Returns the new position. A stream that cannot move raises EStreamError.
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;

  int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(int64_t position) { Seek(position, TSeekOrigin::soBeginning); }
  // The default finds the end by seeking there and back.
  virtual int64_t Size();

  // Raise EReadError / EWriteError when fewer than count bytes move.
  void ReadBuffer(void* buffer, size_t count);
  void WriteBuffer(const void* buffer, size_t count);

  // Fixed-size values in memory order (little-endian), whole or not at all.
  template <typename T>
  T ReadValue() {
    T value{};
    ReadBuffer(&value, sizeof(T));
    return value;
  }
  template <typename T>
  void WriteValue(const T& value) {
    WriteBuffer(&value, sizeof(T));
  }
};

}  // namespace pelorin
