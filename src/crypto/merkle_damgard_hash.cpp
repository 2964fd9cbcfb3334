/*
 * Runs the part common to hashes that chain a compression function over fixed-size blocks. Start
 * loads the initial words and the chosen compression function, DoUpdate counts the bits and
 * compresses whole blocks, and DoFinal pads the pending bytes and writes out the state. Start must
 * come first, since Burn leaves no function to call.
 */
#include "crypto/merkle_damgard_hash.h"

#include <cstring>

#include "crypto/hash_internal.h"
#include "crypto/secure_wipe.h"

namespace pelorin {

using namespace hash_internal;

template <typename Word, size_t StateWords, std::endian Order>
TMerkleDamgardHash<Word, StateWords, Order>::~TMerkleDamgardHash() {
  Burn();
}

template <typename Word, size_t StateWords, std::endian Order>
void TMerkleDamgardHash<Word, StateWords, Order>::Burn() {
  lenHi_ = 0;
  lenLo_ = 0;
  index_ = 0;
  SecureZero(hash_, sizeof(hash_));
  SecureZero(buffer_, sizeof(buffer_));
  compress_ = nullptr;
  accelerated_ = false;
  initialized_ = false;
}

template <typename Word, size_t StateWords, std::endian Order>
void TMerkleDamgardHash<Word, StateWords, Order>::Start(const Word (&initial)[StateWords],
                                                        CompressFn compress, bool accelerated) {
  // Must precede the assignments below, which it would otherwise undo; it also clears the length
  // and pending bytes of an earlier message.
  Burn();
  std::memcpy(hash_, initial, sizeof(hash_));
  compress_ = compress;
  accelerated_ = accelerated;
  initialized_ = true;
}

template <typename Word, size_t StateWords, std::endian Order>
void TMerkleDamgardHash<Word, StateWords, Order>::DoUpdate(const uint8_t* data, size_t size) {
  AddBitLength(lenHi_, lenLo_, size);
  BufferedUpdate<kBlockBytes>(buffer_, index_, hash_, compress_, data, size);
}

template <typename Word, size_t StateWords, std::endian Order>
void TMerkleDamgardHash<Word, StateWords, Order>::DoFinal(uint8_t* digest) {
  // The length fills the last two words of the block: with 64-byte blocks and 32-bit words it
  // starts at byte 56.
  constexpr size_t kLengthAt = kBlockBytes - 2 * sizeof(Word);
  std::memset(buffer_ + index_, 0, sizeof(buffer_) - index_);
  // BufferedUpdate compresses a block as soon as it fills, so index_ is below the block size and
  // the marker byte has room.
  buffer_[index_] = 0x80;
  // With the length at 56, 55 pending bytes still fit in one block, but at 56 the marker takes the
  // length's place and a second block is needed.
  if (index_ >= kLengthAt) {
    compress_(hash_, buffer_, 1);
    std::memset(buffer_, 0, sizeof(buffer_));
  }
  // The length as one number of two words in the hash's byte order.
  const bool big = Order == std::endian::big;
  StoreWord<Order>(buffer_ + kLengthAt, big ? lenHi_ : lenLo_);
  StoreWord<Order>(buffer_ + kLengthAt + sizeof(Word), big ? lenLo_ : lenHi_);
  compress_(hash_, buffer_, 1);
  // A digest may be shorter than the state: 384 bits in 64-bit words writes 6 of the 8.
  const size_t words = static_cast<size_t>(GetHashSize()) / (8 * sizeof(Word));
  for (size_t i = 0; i < words; ++i) StoreWord<Order>(digest + sizeof(Word) * i, hash_[i]);
}

// The member bodies are in this source file, so a new word size, state size or byte order needs
// its own line here to link.
template class TMerkleDamgardHash<uint32_t, 4, std::endian::little>;
template class TMerkleDamgardHash<uint32_t, 5, std::endian::big>;
template class TMerkleDamgardHash<uint32_t, 8, std::endian::big>;
template class TMerkleDamgardHash<uint64_t, 8, std::endian::big>;

}  // namespace pelorin
