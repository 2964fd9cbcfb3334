#pragma once

// Helpers shared by the container tests: values written and read in a described order, and
// hand-built containers for the cases a real cipher cannot produce on purpose.

#include <cstdint>
#include <string>
#include <vector>

#include "database/streams/cipher_buffer_stream.h"
#include "database/streams/crypt_algorithms.h"
#include "database/streams/crypt_stream.h"
#include "database/streams/std_memory_stream.h"

namespace pelorin::testing {

inline const std::string kRijndael(1, '\x09');

// One value of a container: its bytes and whether it belongs to the plain section.
struct Value {
  std::string bytes;
  bool plain;
};

inline std::string Bytes(const TStdMemoryStream& s) {
  return std::string(reinterpret_cast<const char*>(s.Bytes().data()), s.Bytes().size());
}

inline void Load(TStdMemoryStream& s, const std::string& bytes) {
  s.Clear();
  s.WriteBuffer(bytes.data(), bytes.size());
  s.SetPosition(0);
}

struct WriteOptions {
  std::string password = "correct horse";
  std::string algorithms = kRijndael;
  bool plainSection = true;
  uint8_t level = 2;
  int32_t minFirstBlock = TCryptStream::kDefaultMinFirstBlock;
};

inline std::string WriteContainer(const std::vector<Value>& values, const WriteOptions& o = {}) {
  TStdMemoryStream out;
  TCryptStream c(out, o.password, o.algorithms, o.plainSection);
  c.SetLevel(o.level);
  c.SetMinFirstBlock(o.minFirstBlock);
  for (const Value& v : values) {
    c.WriteData(v.bytes.data(), static_cast<int32_t>(v.bytes.size()), v.plain);
  }
  c.Finish();
  return Bytes(out);
}

// Reads values of the given sizes and flags back, in order.
inline std::vector<std::string> ReadContainer(const std::string& bytes,
                                              const std::vector<Value>& shape,
                                              const std::string& password, bool plainSection,
                                              uint8_t level = 2) {
  TStdMemoryStream in;
  Load(in, bytes);
  TCryptStream c(in, password, "", plainSection);
  c.SetLevel(level);
  std::vector<std::string> result;
  for (const Value& v : shape) {
    std::string got(v.bytes.size(), '\x7F');
    c.ReadData(got.data(), static_cast<int32_t>(got.size()), v.plain);
    result.push_back(got);
  }
  return result;
}

// `size` pseudo-random lowercase letters, the same for the same seed: text that compresses
// about as well as a database's values.
inline std::string Text(size_t size, uint32_t seed) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) {
    seed = seed * 1103515245u + 12345u;
    s[i] = static_cast<char>('a' + (seed >> 16) % 26);
  }
  return s;
}

inline std::string U32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

// A container without cipher stages (N = 0), so that the bytes behind the count are exactly the
// given "encrypted" data (at level 2 framed by the block buffer). It lets a test hand the
// decompressor any bytes a wrong key could produce.
inline std::string RawContainer(const std::string& plainZ, uint32_t plainSize,
                                const std::string& compressed, uint32_t count, uint8_t level,
                                bool plainSection = true) {
  std::string out(1, '\0');
  if (plainSection) {
    out += U32(plainSize) + plainZ;
  }
  out += U32(count);
  if (level >= 2) {
    std::string block = compressed;
    out += U32(static_cast<uint32_t>(block.size()) ^ TCipherBufferStream::kLengthMask);
    TCipherBufferStream::Scramble(reinterpret_cast<uint8_t*>(block.data()), block.size());
    out += block;
  } else {
    out += compressed;
  }
  return out;
}

}  // namespace pelorin::testing
