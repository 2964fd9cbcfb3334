#include "crypto/cpu_features.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace pelorin {
namespace {

bool PortableFromEnvironment() {
  const char* value = std::getenv("PELORIN_CRYPTO_PORTABLE");
  return value != nullptr && std::strcmp(value, "1") == 0;
}

std::atomic<bool>& ForcedFlag() {
  static std::atomic<bool> forced{PortableFromEnvironment()};
  return forced;
}

std::atomic<bool>& NarrowFlag() {
  static std::atomic<bool> narrow{false};
  return narrow;
}

std::atomic<bool>& Avx2OnlyFlag() {
  static std::atomic<bool> avx2Only{false};
  return avx2Only;
}

#if defined(__x86_64__) || defined(__i386__)
// Whether the system saves and restores the 256-bit registers (the XMM and YMM state in XCR0),
// without which the instructions on them must not be used however the processor supports them.
bool SystemKeepsYmm(unsigned ecx1) {
  if ((ecx1 & (1u << 27)) == 0) return false;  // no XGETBV
  unsigned low = 0, high = 0;
  __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return (low & 6u) == 6u;
}

// Whether the system also saves and restores the AVX-512 state: the mask registers, the upper
// halves of zmm0 to zmm15 and zmm16 to zmm31 (bits 5 to 7 of XCR0).
bool SystemKeepsAvx512(unsigned ecx1) {
  if (!SystemKeepsYmm(ecx1)) return false;
  unsigned low = 0, high = 0;
  __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return (low & 0xE0u) == 0xE0u;
}

// Reads the feature bits with CPUID: leaf 1 for SSSE3 and AES, leaf 7 for AVX2, AVX-512, SHA and
// VAES.
bool Supports(const char* feature) {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
  const unsigned ecx1 = ecx;
  unsigned ebx7 = 0;
  unsigned ecx7 = 0;
  if (__get_cpuid_max(0, nullptr) >= 7) {
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    ebx7 = ebx;
    ecx7 = ecx;
  }
  if (std::strcmp(feature, "vaes") == 0) {
    return (ecx7 & (1u << 9)) != 0 && (ebx7 & (1u << 5)) != 0 && SystemKeepsYmm(ecx1);
  }
  if (std::strcmp(feature, "avx512vl") == 0) {
    return (ebx7 & (1u << 16)) != 0 && (ebx7 & (1u << 31)) != 0 && SystemKeepsAvx512(ecx1);
  }
  if (std::strcmp(feature, "aes") == 0) return (ecx1 & (1u << 25)) != 0;
  if (std::strcmp(feature, "ssse3") == 0) return (ecx1 & (1u << 9)) != 0;
  if (std::strcmp(feature, "sha") == 0) return (ebx7 & (1u << 29)) != 0;
  if (std::strcmp(feature, "avx2") == 0) return (ebx7 & (1u << 5)) != 0 && (ecx1 & (1u << 27)) != 0;
  return false;
}
#else
bool Supports(const char*) { return false; }
#endif

}  // namespace

bool CpuHasAesNi() noexcept {
  static const bool has = Supports("aes") && Supports("ssse3");
  return has && !PortableCryptoForced();
}

bool CpuHasShaNi() noexcept {
  static const bool has = Supports("sha") && Supports("ssse3");
  return has && !PortableCryptoForced();
}

bool CpuHasSsse3() noexcept {
  static const bool has = Supports("ssse3");
  return has && !PortableCryptoForced();
}

bool CpuHasAvx2() noexcept {
  static const bool has = Supports("avx2");
  return has && !PortableCryptoForced();
}

bool CpuHasAvx512Vl() noexcept {
  static const bool has = Supports("avx512vl") && Supports("avx2");
  return has && !PortableCryptoForced() && !Avx2OnlyFlag().load();
}

bool CpuHasVaes() noexcept {
  static const bool has = Supports("vaes") && Supports("aes") && Supports("ssse3");
  return has && !PortableCryptoForced() && !NarrowFlag().load();
}

void ForcePortableCrypto(bool force) noexcept { ForcedFlag().store(force); }

void ForceNarrowAes(bool force) noexcept { NarrowFlag().store(force); }

bool NarrowAesForced() noexcept { return NarrowFlag().load(); }

void ForceAvx2Only(bool force) noexcept { Avx2OnlyFlag().store(force); }

bool Avx2OnlyForced() noexcept { return Avx2OnlyFlag().load(); }

bool PortableCryptoForced() noexcept { return ForcedFlag().load(); }

}  // namespace pelorin
