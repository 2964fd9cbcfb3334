#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "crypto/dcp_hash.h"

namespace pelorin {

// The part that MD5, SHA-1 and the SHA-2 hashes share: a chaining state of StateWords words
// compressed one block of sixteen words at a time, the message length in bits as two words, and
// the padding that ends a message (0x80, zeros, then the length in the last two words of a
// block). Order is the byte order of the length and of the digest. A subclass's Init calls
// Start with its initial values and the compression function for the code path it chose.
template <typename Word, size_t StateWords, std::endian Order>
class TMerkleDamgardHash : public TDCP_hash {
 public:
  ~TMerkleDamgardHash() override;

  void Burn() override;

 protected:
  // Compresses `blocks` consecutive blocks of input into the chaining state.
  using CompressFn = void (*)(Word* state, const uint8_t* data, size_t blocks);

  static constexpr size_t kBlockBytes = 16 * sizeof(Word);

  TMerkleDamgardHash() = default;

  // Burns, loads the initial chaining words, keeps compress for this message and marks the
  // object initialised. accelerated says whether compress uses processor extensions.
  void Start(const Word (&initial)[StateWords], CompressFn compress, bool accelerated = false);

  void DoUpdate(const uint8_t* data, size_t size) override;
  // Pads, compresses the last block(s) and writes the first GetHashSize()/8 bytes of the
  // chaining state.
  void DoFinal(uint8_t* digest) override;

  // True when the object was initialised on an accelerated code path (the subclasses that have
  // one make this public).
  bool Accelerated() const noexcept { return accelerated_; }

 private:
  Word lenHi_ = 0;
  Word lenLo_ = 0;
  uint32_t index_ = 0;
  Word hash_[StateWords] = {};
  uint8_t buffer_[kBlockBytes] = {};
  CompressFn compress_ = nullptr;
  bool accelerated_ = false;
};

extern template class TMerkleDamgardHash<uint32_t, 4, std::endian::little>;  // MD5
extern template class TMerkleDamgardHash<uint32_t, 5, std::endian::big>;     // SHA-1
extern template class TMerkleDamgardHash<uint32_t, 8, std::endian::big>;     // SHA-256
extern template class TMerkleDamgardHash<uint64_t, 8, std::endian::big>;     // SHA-384, SHA-512

}  // namespace pelorin
