/*
 * Implements the chaining modes once for block sizes of 8 and 16 bytes, on top of a cipher's
 * single-block transforms. A mode call checks that the cipher is keyed, sends the full blocks
 * through a virtual hook and handles a shorter tail itself; 8-bit CFB instead runs byte by byte.
 * The calls share cv_, which carries the chain or counter from one call to the next, while iv_
 * keeps the value that Reset returns to. Init must come before any mode call, and Burn ends the
 * use of that key.
 */
#include "crypto/block_cipher_modes.h"

#include <algorithm>
#include <cstring>

#include "crypto/secure_wipe.h"

namespace pelorin {
namespace {

// The generic multi-block paths work in chunks of this many bytes on the stack.
constexpr size_t kChunkBytes = 512;

// out := a xor b over size bytes, word by word where possible. out may equal a or b.
inline void XorBytes(uint8_t* out, const uint8_t* a, const uint8_t* b, size_t size) {
  size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    uint64_t x, y;
    // Copying through memcpy lets the buffers have any alignment. Both words are loaded before the
    // result is stored, which is what allows out to equal a or b.
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    x ^= y;
    std::memcpy(out + i, &x, 8);
  }
  for (; i < size; ++i) {
    out[i] = static_cast<uint8_t>(a[i] ^ b[i]);
  }
}

// Wipes a stack buffer of key stream when the scope ends, also on an exception.
struct WipeOnExit {
  void* data;
  size_t size;
  ~WipeOnExit() { SecureZero(data, size); }
};

// 8-bit CFB over size bytes: each byte is xored with the first byte of E(CV), and the cipher
// byte (the output when encrypting, the input when decrypting) is shifted into CV.
template <size_t B, bool Encrypting>
void Cfb8(TDCP_blockcipher& cipher, uint8_t* cv, const uint8_t* in, uint8_t* out, size_t size) {
  uint8_t key[B];
  WipeOnExit wipe{key, B};
  for (size_t i = 0; i < size; ++i) {
    cipher.EncryptECB(cv, key);
    // The input byte is saved first because out may be the same buffer, and decryption still needs
    // the cipher byte for CV.
    const uint8_t x = in[i];
    const auto y = static_cast<uint8_t>(x ^ key[0]);
    // CV moves one byte to the left within itself, so the ranges overlap and memcpy would not do.
    std::memmove(cv, cv + 1, B - 1);
    cv[B - 1] = Encrypting ? y : x;
    out[i] = y;
  }
}

}  // namespace

template <size_t B>
TBlockCipherModes<B>::TBlockCipherModes() {
  SecureFill(iv_, B, 0xFF);
  SecureFill(cv_, B, 0xFF);
}

template <size_t B>
TBlockCipherModes<B>::~TBlockCipherModes() {
  // The derived part is already destroyed here, so a virtual call could not reach its key tables.
  // Each cipher wipes those in its own destructor.
  SecureFill(iv_, B, 0xFF);
  SecureFill(cv_, B, 0xFF);
}

template <size_t B>
void TBlockCipherModes<B>::CheckInitialized() const {
  if (!initialized_) {
    throw EDCP_blockcipher("Cipher not initialized");
  }
}

template <size_t B>
void TBlockCipherModes<B>::Init(const void* key, uint32_t sizeBits, const void* initVector) {
  // The base call comes first: Reset below passes CheckInitialized only once the cipher counts as
  // initialised.
  TDCP_cipher::Init(key, sizeBits, initVector);
  try {
    InitKey(key, sizeBits);
    if (initVector == nullptr) {
      std::memset(iv_, 0, B);
      // The key schedule must be complete by now, since the default IV is the zero block encrypted
      // in place under the new key.
      EncryptECB(iv_, iv_);
    } else {
      std::memcpy(iv_, initVector, B);
    }
    Reset();
  } catch (...) {
    // A failed key setup must not leave a half-keyed cipher. Burn is virtual, so the concrete
    // cipher's tables are wiped as well.
    Burn();
    throw;
  }
}

template <size_t B>
void TBlockCipherModes<B>::Burn() {
  SecureFill(iv_, B, 0xFF);
  SecureFill(cv_, B, 0xFF);
  TDCP_blockcipher::Burn();
}

template <size_t B>
void TBlockCipherModes<B>::Reset() {
  CheckInitialized();
  std::memcpy(cv_, iv_, B);
}

template <size_t B>
void TBlockCipherModes<B>::SetIV(const void* value) {
  CheckInitialized();
  std::memcpy(iv_, value, B);
  Reset();
}

template <size_t B>
void TBlockCipherModes<B>::GetIV(void* value) {
  CheckInitialized();
  // After full blocks of CBC this is the last cipher block, and after CTR the next counter. Giving
  // it to SetIV later resumes the chain from there.
  std::memcpy(value, cv_, B);
}

template <size_t B>
void TBlockCipherModes<B>::IncCounter(uint8_t* counter) noexcept {
  for (size_t i = B; i-- > 0;) {
    // A byte that wraps to zero carries into the one before it: a counter ending in 00 FF then
    // ends in 01 00. Any other result stops the loop.
    if (++counter[i] != 0) {
      break;
    }
  }
}

template <size_t B>
void TBlockCipherModes<B>::ChainedMode(ChainedBlocks hook, const void* inData, void* outData,
                                       size_t size) {
  CheckInitialized();
  auto* in = static_cast<const uint8_t*>(inData);
  auto* out = static_cast<uint8_t*>(outData);
  // With B = 16 and 40 bytes, full is 32 and the tail is 8.
  const size_t full = size / B * B;
  // The call through the member pointer is still virtual, so a cipher's faster override runs. The
  // test keeps the hooks' rule of at least one block.
  if (full != 0) (this->*hook)(in, out, full / B, cv_);
  if (size != full) {
    // The tail uses up a whole E(CV). Data split over several calls therefore matches a single
    // call only if each part but the last is a multiple of B.
    EncryptECB(cv_, cv_);
    XorBytes(out + full, in + full, cv_, size - full);
  }
}

// ---- Mode operations -------------------------------------------------------------------------

template <size_t B>
void TBlockCipherModes<B>::EncryptCBC(const void* inData, void* outData, size_t size) {
  ChainedMode(&TBlockCipherModes::EncryptBlocksCBC, inData, outData, size);
}

template <size_t B>
void TBlockCipherModes<B>::DecryptCBC(const void* inData, void* outData, size_t size) {
  // Only the full blocks need a different hook. The tail is an xor with E(CV), and CV is the last
  // cipher block in both directions, so the same code undoes it.
  ChainedMode(&TBlockCipherModes::DecryptBlocksCBC, inData, outData, size);
}

template <size_t B>
void TBlockCipherModes<B>::EncryptCFBblock(const void* inData, void* outData, size_t size) {
  ChainedMode(&TBlockCipherModes::EncryptBlocksCFB, inData, outData, size);
}

template <size_t B>
void TBlockCipherModes<B>::DecryptCFBblock(const void* inData, void* outData, size_t size) {
  ChainedMode(&TBlockCipherModes::DecryptBlocksCFB, inData, outData, size);
}

template <size_t B>
void TBlockCipherModes<B>::EncryptOFB(const void* inData, void* outData, size_t size) {
  ChainedMode(&TBlockCipherModes::CryptBlocksOFB, inData, outData, size);
}

template <size_t B>
void TBlockCipherModes<B>::DecryptOFB(const void* inData, void* outData, size_t size) {
  // The key stream does not depend on the data, so a second xor with it restores the plain text.
  EncryptOFB(inData, outData, size);
}

template <size_t B>
void TBlockCipherModes<B>::EncryptCTR(const void* inData, void* outData, size_t size) {
  CheckInitialized();
  auto* in = static_cast<const uint8_t*>(inData);
  auto* out = static_cast<uint8_t*>(outData);
  const size_t full = size / B * B;
  if (full != 0) CryptBlocksCTR(in, out, full / B, cv_);
  if (size != full) {
    // The key stream gets its own buffer because cv_ must keep the counter, which is then
    // incremented even for a partial block.
    uint8_t key[B];
    WipeOnExit wipe{key, B};
    EncryptECB(cv_, key);
    IncCounter(cv_);
    XorBytes(out + full, in + full, key, size - full);
  }
}

template <size_t B>
void TBlockCipherModes<B>::DecryptCTR(const void* inData, void* outData, size_t size) {
  EncryptCTR(inData, outData, size);
}

template <size_t B>
void TBlockCipherModes<B>::EncryptCFB8bit(const void* inData, void* outData, size_t size) {
  CheckInitialized();
  // CV advances with each byte, so there is no tail, and a stream may be split between calls at
  // any point.
  Cfb8<B, true>(*this, cv_, static_cast<const uint8_t*>(inData), static_cast<uint8_t*>(outData),
                size);
}

template <size_t B>
void TBlockCipherModes<B>::DecryptCFB8bit(const void* inData, void* outData, size_t size) {
  CheckInitialized();
  Cfb8<B, false>(*this, cv_, static_cast<const uint8_t*>(inData), static_cast<uint8_t*>(outData),
                 size);
}

// ---- Generic multi-block hooks ---------------------------------------------------------------

template <size_t B>
void TBlockCipherModes<B>::EncryptBlocks(const uint8_t* in, uint8_t* out, size_t blocks) {
  for (size_t i = 0; i < blocks; ++i) {
    EncryptECB(in + i * B, out + i * B);
  }
}

template <size_t B>
void TBlockCipherModes<B>::DecryptBlocks(const uint8_t* in, uint8_t* out, size_t blocks) {
  for (size_t i = 0; i < blocks; ++i) {
    DecryptECB(in + i * B, out + i * B);
  }
}

template <size_t B>
void TBlockCipherModes<B>::EncryptBlocksCBC(const uint8_t* in, uint8_t* out, size_t blocks,
                                            uint8_t* cv) {
  for (size_t i = 0; i < blocks; ++i, in += B, out += B) {
    // The input is taken into cv before out is written, so the chain also works in place.
    XorBytes(cv, cv, in, B);
    EncryptECB(cv, cv);
    std::memcpy(out, cv, B);
  }
}

template <size_t B>
void TBlockCipherModes<B>::EncryptBlocksCFB(const uint8_t* in, uint8_t* out, size_t blocks,
                                            uint8_t* cv) {
  for (size_t i = 0; i < blocks; ++i, in += B, out += B) {
    EncryptECB(cv, cv);
    XorBytes(cv, cv, in, B);
    std::memcpy(out, cv, B);
  }
}

template <size_t B>
void TBlockCipherModes<B>::CryptBlocksOFB(const uint8_t* in, uint8_t* out, size_t blocks,
                                          uint8_t* cv) {
  for (size_t i = 0; i < blocks; ++i, in += B, out += B) {
    EncryptECB(cv, cv);
    XorBytes(out, in, cv, B);
  }
}

template <size_t B>
void TBlockCipherModes<B>::DecryptBlocksCBC(const uint8_t* in, uint8_t* out, size_t blocks,
                                            uint8_t* cv) {
  // A chunk is 64 blocks for B = 8 and 32 blocks for B = 16.
  constexpr size_t kChunk = kChunkBytes / B;
  uint8_t saved[kChunkBytes];  // the incoming cipher blocks, for in-place operation
  while (blocks != 0) {
    const size_t k = std::min(blocks, kChunk);
    const uint8_t* prev = in;
    // In place, decryption overwrites the cipher blocks that the following blocks and the next cv
    // still need, so they are copied first.
    if (in == out) {
      std::memcpy(saved, in, k * B);
      prev = saved;
    }
    DecryptBlocks(in, out, k);
    // The first block of the chunk is xored with cv, the last cipher block before it. Block i
    // after that takes cipher block i - 1, hence the offset of B between out and prev. With k = 1
    // the second xor covers no bytes.
    XorBytes(out, out, cv, B);
    XorBytes(out + B, out + B, prev, (k - 1) * B);
    std::memcpy(cv, prev + (k - 1) * B, B);
    in += k * B;
    out += k * B;
    blocks -= k;
  }
}

template <size_t B>
void TBlockCipherModes<B>::DecryptBlocksCFB(const uint8_t* in, uint8_t* out, size_t blocks,
                                            uint8_t* cv) {
  constexpr size_t kChunk = kChunkBytes / B;
  uint8_t stream[kChunkBytes];
  WipeOnExit wipe{stream, sizeof(stream)};
  while (blocks != 0) {
    const size_t k = std::min(blocks, kChunk);
    // The cipher inputs are the previous cipher blocks: for k = 3 the stream is CV, C1, C2, and
    // its encryption is xored with C1, C2, C3.
    std::memcpy(stream, cv, B);
    std::memcpy(stream + B, in, (k - 1) * B);
    // The next cv must be taken before the xor below, which may overwrite in.
    std::memcpy(cv, in + (k - 1) * B, B);
    EncryptBlocks(stream, stream, k);
    XorBytes(out, in, stream, k * B);
    in += k * B;
    out += k * B;
    blocks -= k;
  }
}

template <size_t B>
void TBlockCipherModes<B>::CryptBlocksCTR(const uint8_t* in, uint8_t* out, size_t blocks,
                                          uint8_t* counter) {
  constexpr size_t kChunk = kChunkBytes / B;
  uint8_t stream[kChunkBytes];
  WipeOnExit wipe{stream, sizeof(stream)};
  while (blocks != 0) {
    const size_t k = std::min(blocks, kChunk);
    // The counter values are laid out first so that EncryptBlocks can work on them together. The
    // counter ends one past the last block used, ready for the next chunk or the tail.
    for (size_t i = 0; i < k; ++i) {
      std::memcpy(stream + i * B, counter, B);
      IncCounter(counter);
    }
    EncryptBlocks(stream, stream, k);
    XorBytes(out, in, stream, k * B);
    in += k * B;
    out += k * B;
    blocks -= k;
  }
}

// The member definitions are visible only in this source file, so another block size needs its own
// instantiation here.
template class TBlockCipherModes<8>;
template class TBlockCipherModes<16>;

}  // namespace pelorin
