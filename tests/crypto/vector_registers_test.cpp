// The AES-instruction and hash kernels leave no key, data or chaining value in the vector
// registers: whatever stores the registers next (the lazy-binding trampoline, a signal handler)
// finds zeros.
#include "crypto/vector_registers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <span>
#include <vector>

#include "crypto/cfb8_lanes_aesni.h"
#include "crypto/cfb8_lanes_vaes.h"
#include "crypto/cpu_features.h"
#include "crypto/hash_kernels.h"
#include "crypto/rijndael_aesni.h"
#include "crypto/rijndael_vaes.h"

namespace pelorin {
namespace {

bool RegistersAreZero() {
  std::array<uint8_t, 256> registers{};
  ReadVectorRegisters(registers.data());
  return std::all_of(registers.begin(), registers.end(), [](uint8_t b) { return b == 0; });
}

// Every bit of the 256-bit registers, where the kernels on them may run.
bool WideRegistersAreZero() {
  if (!CpuHasVaes()) return true;
  std::array<uint8_t, 512> registers{};
  ReadWideVectorRegisters(registers.data());
  return std::all_of(registers.begin(), registers.end(), [](uint8_t b) { return b == 0; });
}

struct Kernel {
  const char* name;
  std::function<void()> run;
};

// Runs each kernel over data and a chaining value of its own and checks what it left behind: the
// 128-bit registers, and with `wide` every bit of the 256-bit ones (the 128-bit kernels do not
// reach their upper halves).
template <size_t N>
void ExpectEachClears(const Kernel (&kernels)[N], std::array<uint8_t, 16>& cv,
                      std::span<uint8_t> data, bool wide) {
  for (const Kernel& kernel : kernels) {
    std::fill(cv.begin(), cv.end(), 0xA7);
    std::fill(data.begin(), data.end(), 0x3C);
    kernel.run();
    EXPECT_TRUE(RegistersAreZero()) << kernel.name;
    if (wide) {
      EXPECT_TRUE(WideRegistersAreZero()) << kernel.name;
    }
  }
}

TEST(VectorRegisters, ClearingZeroesThemAndReadingSeesIt) {
  ClearVectorRegisters();
  EXPECT_TRUE(RegistersAreZero());
}

TEST(VectorRegisters, EveryAesKernelClearsThemWhenItEnds) {
  if (!CpuHasAesNi()) GTEST_SKIP() << "no AES instructions";
  std::array<uint8_t, 15 * 16> keys;
  for (size_t i = 0; i < keys.size(); ++i) keys[i] = static_cast<uint8_t>(i * 29 + 7);
  std::array<uint8_t, 16 * 20> data;
  std::array<uint8_t, 16> cv;
  std::array<uint8_t, 16> iv;
  iv.fill(0x5C);
  std::vector<uint8_t> a(40, 'a'), b(300, 'b');
  const Cfb8Piece pieces[] = {{a.data(), a.size()}, {b.data(), b.size()}};
  const uint8_t* k = keys.data();
  uint8_t* d = data.data();
  const size_t blocks = data.size() / 16;
  const Kernel kernels[] = {
      {"ECB encrypt", [&] { aesni::EncryptEcb(k, 14, d, d, blocks); }},
      {"ECB decrypt", [&] { aesni::DecryptEcb(k, 12, d, d, blocks); }},
      {"CBC encrypt", [&] { aesni::EncryptCbc(k, 10, d, d, blocks, cv.data()); }},
      {"CBC decrypt", [&] { aesni::DecryptCbc(k, 14, d, d, blocks, cv.data()); }},
      {"CFB encrypt", [&] { aesni::EncryptCfb(k, 14, d, d, blocks, cv.data()); }},
      {"CFB decrypt", [&] { aesni::DecryptCfb(k, 14, d, d, blocks, cv.data()); }},
      {"OFB", [&] { aesni::CryptOfb(k, 14, d, d, blocks, cv.data()); }},
      {"CTR", [&] { aesni::CryptCtr(k, 14, d, d, blocks, cv.data()); }},
      {"CFB8 key expansion", [&] { cfb8_aesni::ExpandKey128(iv.data(), keys.data()); }},
      {"CFB8 encrypt", [&] { cfb8_aesni::Encrypt(k, iv.data(), d, data.size()); }},
      {"CFB8 decrypt", [&] { cfb8_aesni::Decrypt(k, iv.data(), d, data.size()); }},
      {"CFB8 encrypt many", [&] { cfb8_aesni::EncryptMany(k, iv.data(), pieces); }},
      {"CFB8 decrypt many", [&] { cfb8_aesni::DecryptMany(k, iv.data(), pieces); }},
  };
  ExpectEachClears(kernels, cv, data, false);
}

TEST(VectorRegisters, EveryWideAesKernelClearsAllTheirBitsWhenItEnds) {
  if (!CpuHasVaes()) GTEST_SKIP() << "no vector AES instructions on 256-bit registers";
  std::array<uint8_t, 15 * 16> keys;
  for (size_t i = 0; i < keys.size(); ++i) keys[i] = static_cast<uint8_t>(i * 29 + 7);
  std::array<uint8_t, 16 * 21> data;  // an odd count: the last block runs on 128-bit registers
  std::array<uint8_t, 16> cv;
  std::array<uint8_t, 16> iv;
  iv.fill(0x5C);
  std::vector<uint8_t> a(43, 'a'), b(301, 'b');  // both with a tail shorter than eight bytes
  const Cfb8Piece pieces[] = {{a.data(), a.size()}, {b.data(), b.size()}};
  const uint8_t* k = keys.data();
  uint8_t* d = data.data();
  const size_t blocks = data.size() / 16;
  const Kernel kernels[] = {
      {"ECB encrypt", [&] { vaes::EncryptEcb(k, 14, d, d, blocks); }},
      {"ECB decrypt", [&] { vaes::DecryptEcb(k, 12, d, d, blocks); }},
      {"CBC decrypt", [&] { vaes::DecryptCbc(k, 14, d, d, blocks, cv.data()); }},
      {"CFB decrypt", [&] { vaes::DecryptCfb(k, 10, d, d, blocks, cv.data()); }},
      {"CTR", [&] { vaes::CryptCtr(k, 14, d, d, blocks, cv.data()); }},
      {"CTR, even blocks", [&] { vaes::CryptCtr(k, 14, d, d, blocks - 1, cv.data()); }},
      {"CFB8 decrypt", [&] { cfb8_vaes::Decrypt(k, iv.data(), d, data.size() - 3); }},
      {"CFB8 decrypt many", [&] { cfb8_vaes::DecryptMany(k, iv.data(), pieces); }},
  };
  ExpectEachClears(kernels, cv, data, true);
}

// The registers a kernel may write: the 128-bit ones (xmm0..15), all bits of the 256-bit ones
// (ymm0..15), or those of AVX-512 (zmm0..31 and the mask registers).
enum class Reach { kXmm, kYmm, kZmm };

struct HashKernel {
  const char* name;
  bool runs;
  Reach reach;
  std::function<void()> run;
};

// Runs the kernel and reads the registers it may have written straight after it, before any
// other code can touch them; true if they are all zero.
bool LeavesRegistersZero(const HashKernel& kernel) {
  std::array<uint8_t, 2064> registers;  // filled by the read, not before the kernel
  size_t size = 0;
  kernel.run();
  switch (kernel.reach) {
    case Reach::kXmm:
      ReadVectorRegisters(registers.data());
      size = 256;
      break;
    case Reach::kYmm:
      ReadWideVectorRegisters(registers.data());
      size = 512;
      break;
    case Reach::kZmm:
      ReadEvexVectorRegisters(registers.data());
      size = registers.size();
      break;
  }
  return std::all_of(registers.begin(), registers.begin() + static_cast<std::ptrdiff_t>(size),
                     [](uint8_t b) { return b == 0; });
}

#if defined(__x86_64__)
TEST(VectorRegisters, EveryHashKernelClearsThoseItWroteWhenItEnds) {
  const bool shaNi = CpuHasShaNi();
  const bool avx2 = CpuHasAvx2() && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
  const bool avx512 = avx2 && CpuHasAvx512Vl();
  if (!shaNi && !avx2) GTEST_SKIP() << "no hash kernel on vector registers";
  std::array<uint32_t, 8> state32;
  std::array<uint64_t, 8> state64;
  std::vector<uint8_t> data(20 * 128);
  const uint8_t* d = data.data();
  // One block and a few take the one-block schedule of SHA-512, twenty the four-block one.
  const HashKernel kernels[] = {
      {"SHA-1", shaNi, Reach::kXmm, [&] { sha1_shani::Compress(state32.data(), d, 40); }},
      {"SHA-256", shaNi, Reach::kXmm, [&] { sha256_shani::Compress(state32.data(), d, 40); }},
      {"SHA-512 AVX2, one block", avx2, Reach::kYmm,
       [&] { sha512_avx2::Compress(state64.data(), d, 1); }},
      {"SHA-512 AVX2, 20 blocks", avx2, Reach::kYmm,
       [&] { sha512_avx2::Compress(state64.data(), d, 20); }},
      {"SHA-512 AVX-512, one block", avx512, Reach::kZmm,
       [&] { sha512_avx512::Compress(state64.data(), d, 1); }},
      {"SHA-512 AVX-512, 20 blocks", avx512, Reach::kZmm,
       [&] { sha512_avx512::Compress(state64.data(), d, 20); }},
  };
  for (const HashKernel& kernel : kernels) {
    if (!kernel.runs) continue;
    state32.fill(0x6A09E667);
    state64.fill(0x510E527FADE682D1);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 13 + 1);
    EXPECT_TRUE(LeavesRegistersZero(kernel)) << kernel.name;
  }
}
#endif

}  // namespace
}  // namespace pelorin
