/*
 * Zeroes the x86-64 vector registers, and copies their contents out to memory so that a caller can
 * see what they hold. Both jobs come in three tiers: the SSE registers, the AVX registers, and the
 * AVX-512 registers with their masks. The registers are the only state the two sides share, and
 * compiled code may reuse them at any time, so a read tells about a clear only when nothing that
 * touches them runs in between. On other targets the clears do nothing and the reads fill the
 * buffer with zeros.
 */
#include "crypto/vector_registers.h"

#include <cstring>

namespace pelorin {

#if defined(__x86_64__)

// Uses SSE2 instructions only, which every x86-64 processor has, so this tier needs no CPU check.
// Bits 128 and up of each register keep their old values.
void ClearVectorRegisters() noexcept {
  // The statement has no outputs, so the clobber list is what tells the compiler that these
  // registers change. Without it, a value kept in one of them across the statement would silently
  // become zero.
  __asm__ __volatile__(
      "pxor %%xmm0, %%xmm0\n\t"
      "pxor %%xmm1, %%xmm1\n\t"
      "pxor %%xmm2, %%xmm2\n\t"
      "pxor %%xmm3, %%xmm3\n\t"
      "pxor %%xmm4, %%xmm4\n\t"
      "pxor %%xmm5, %%xmm5\n\t"
      "pxor %%xmm6, %%xmm6\n\t"
      "pxor %%xmm7, %%xmm7\n\t"
      "pxor %%xmm8, %%xmm8\n\t"
      "pxor %%xmm9, %%xmm9\n\t"
      "pxor %%xmm10, %%xmm10\n\t"
      "pxor %%xmm11, %%xmm11\n\t"
      "pxor %%xmm12, %%xmm12\n\t"
      "pxor %%xmm13, %%xmm13\n\t"
      "pxor %%xmm14, %%xmm14\n\t"
      "pxor %%xmm15, %%xmm15\n\t"
      :
      :
      : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10",
        "xmm11", "xmm12", "xmm13", "xmm14", "xmm15");
}

// A VEX- or EVEX-encoded write of a 128-bit register zeroes the rest of it, up to the widest
// register the processor has; the legacy-encoded pxor above keeps the rest. kxorw zeroes all bits
// of a mask register, not only the 16 it names.
#define PELORIN_CLEAR_YMM0_TO_15        \
  "vpxor %%xmm0, %%xmm0, %%xmm0\n\t"    \
  "vpxor %%xmm1, %%xmm1, %%xmm1\n\t"    \
  "vpxor %%xmm2, %%xmm2, %%xmm2\n\t"    \
  "vpxor %%xmm3, %%xmm3, %%xmm3\n\t"    \
  "vpxor %%xmm4, %%xmm4, %%xmm4\n\t"    \
  "vpxor %%xmm5, %%xmm5, %%xmm5\n\t"    \
  "vpxor %%xmm6, %%xmm6, %%xmm6\n\t"    \
  "vpxor %%xmm7, %%xmm7, %%xmm7\n\t"    \
  "vpxor %%xmm8, %%xmm8, %%xmm8\n\t"    \
  "vpxor %%xmm9, %%xmm9, %%xmm9\n\t"    \
  "vpxor %%xmm10, %%xmm10, %%xmm10\n\t" \
  "vpxor %%xmm11, %%xmm11, %%xmm11\n\t" \
  "vpxor %%xmm12, %%xmm12, %%xmm12\n\t" \
  "vpxor %%xmm13, %%xmm13, %%xmm13\n\t" \
  "vpxor %%xmm14, %%xmm14, %%xmm14\n\t" \
  "vpxor %%xmm15, %%xmm15, %%xmm15\n\t"

// The target attribute lets the compiler accept AVX here but tests nothing at run time. The caller
// must know that the processor and the operating system support AVX, or the first instruction
// faults. Registers 16 to 31 and the mask registers are left as they were.
__attribute__((target("avx"))) void ClearWideVectorRegisters() noexcept {
  __asm__ __volatile__(PELORIN_CLEAR_YMM0_TO_15
                       :
                       :
                       : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8",
                         "xmm9", "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15");
}

// Needs AVX-512F for the registers and masks, and AVX-512VL because the instructions use the
// 128-bit form of registers 16 to 31. The caller must have checked for both.
__attribute__((target("avx512f,avx512vl"))) void ClearEvexVectorRegisters() noexcept {
  // VEX encoding reaches registers 0 to 15 only, so the upper sixteen need the EVEX form, vpxord.
  __asm__ __volatile__(PELORIN_CLEAR_YMM0_TO_15
                       "vpxord %%xmm16, %%xmm16, %%xmm16\n\t"
                       "vpxord %%xmm17, %%xmm17, %%xmm17\n\t"
                       "vpxord %%xmm18, %%xmm18, %%xmm18\n\t"
                       "vpxord %%xmm19, %%xmm19, %%xmm19\n\t"
                       "vpxord %%xmm20, %%xmm20, %%xmm20\n\t"
                       "vpxord %%xmm21, %%xmm21, %%xmm21\n\t"
                       "vpxord %%xmm22, %%xmm22, %%xmm22\n\t"
                       "vpxord %%xmm23, %%xmm23, %%xmm23\n\t"
                       "vpxord %%xmm24, %%xmm24, %%xmm24\n\t"
                       "vpxord %%xmm25, %%xmm25, %%xmm25\n\t"
                       "vpxord %%xmm26, %%xmm26, %%xmm26\n\t"
                       "vpxord %%xmm27, %%xmm27, %%xmm27\n\t"
                       "vpxord %%xmm28, %%xmm28, %%xmm28\n\t"
                       "vpxord %%xmm29, %%xmm29, %%xmm29\n\t"
                       "vpxord %%xmm30, %%xmm30, %%xmm30\n\t"
                       "vpxord %%xmm31, %%xmm31, %%xmm31\n\t"
                       "kxorw %%k0, %%k0, %%k0\n\t"
                       "kxorw %%k1, %%k1, %%k1\n\t"
                       "kxorw %%k2, %%k2, %%k2\n\t"
                       "kxorw %%k3, %%k3, %%k3\n\t"
                       "kxorw %%k4, %%k4, %%k4\n\t"
                       "kxorw %%k5, %%k5, %%k5\n\t"
                       "kxorw %%k6, %%k6, %%k6\n\t"
                       "kxorw %%k7, %%k7, %%k7\n\t"
                       :
                       :
                       : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8",
                         "xmm9", "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15", "xmm16",
                         "xmm17", "xmm18", "xmm19", "xmm20", "xmm21", "xmm22", "xmm23", "xmm24",
                         "xmm25", "xmm26", "xmm27", "xmm28", "xmm29", "xmm30", "xmm31", "k0", "k1",
                         "k2", "k3", "k4", "k5", "k6", "k7");
}

#undef PELORIN_CLEAR_YMM0_TO_15

// Writes 256 bytes to out, with register n at offset 16 * n: xmm15 starts at 240 and ends at 256.
// The moves are unaligned, so out needs no particular alignment.
void ReadVectorRegisters(uint8_t* out) noexcept {
  // Only the pointer is an operand, so the memory clobber is what tells the compiler that the
  // buffer behind it is written. Without it, later loads could use stale contents.
  __asm__ __volatile__(
      "movdqu %%xmm0, 0(%0)\n\t"
      "movdqu %%xmm1, 16(%0)\n\t"
      "movdqu %%xmm2, 32(%0)\n\t"
      "movdqu %%xmm3, 48(%0)\n\t"
      "movdqu %%xmm4, 64(%0)\n\t"
      "movdqu %%xmm5, 80(%0)\n\t"
      "movdqu %%xmm6, 96(%0)\n\t"
      "movdqu %%xmm7, 112(%0)\n\t"
      "movdqu %%xmm8, 128(%0)\n\t"
      "movdqu %%xmm9, 144(%0)\n\t"
      "movdqu %%xmm10, 160(%0)\n\t"
      "movdqu %%xmm11, 176(%0)\n\t"
      "movdqu %%xmm12, 192(%0)\n\t"
      "movdqu %%xmm13, 208(%0)\n\t"
      "movdqu %%xmm14, 224(%0)\n\t"
      "movdqu %%xmm15, 240(%0)\n\t"
      :
      : "r"(out)
      : "memory");
}

// Writes 512 bytes, with register n at 32 * n. For ymm3, bytes 96 to 111 hold the half that is
// also xmm3, and bytes 112 to 127 hold the upper half. Needs AVX, which the caller must have
// checked.
__attribute__((target("avx"))) void ReadWideVectorRegisters(uint8_t* out) noexcept {
  __asm__ __volatile__(
      "vmovdqu %%ymm0, 0(%0)\n\t"
      "vmovdqu %%ymm1, 32(%0)\n\t"
      "vmovdqu %%ymm2, 64(%0)\n\t"
      "vmovdqu %%ymm3, 96(%0)\n\t"
      "vmovdqu %%ymm4, 128(%0)\n\t"
      "vmovdqu %%ymm5, 160(%0)\n\t"
      "vmovdqu %%ymm6, 192(%0)\n\t"
      "vmovdqu %%ymm7, 224(%0)\n\t"
      "vmovdqu %%ymm8, 256(%0)\n\t"
      "vmovdqu %%ymm9, 288(%0)\n\t"
      "vmovdqu %%ymm10, 320(%0)\n\t"
      "vmovdqu %%ymm11, 352(%0)\n\t"
      "vmovdqu %%ymm12, 384(%0)\n\t"
      "vmovdqu %%ymm13, 416(%0)\n\t"
      "vmovdqu %%ymm14, 448(%0)\n\t"
      "vmovdqu %%ymm15, 480(%0)\n\t"
      :
      : "r"(out)
      : "memory");
}

// Writes 2064 bytes: 32 registers of 64 bytes, then 8 masks of 2 bytes from offset 2048, so k7
// lands at 2048 + 2 * 7 = 2062. AVX-512F is enough here, since the full-width moves do not need
// the VL extension that the matching clear does.
__attribute__((target("avx512f"))) void ReadEvexVectorRegisters(uint8_t* out) noexcept {
  // kmovw stores the low 16 bits of a mask; where masks are wider, the higher bits do not appear
  // in the buffer.
  __asm__ __volatile__(
      "vmovdqu64 %%zmm0, 0(%0)\n\t"
      "vmovdqu64 %%zmm1, 64(%0)\n\t"
      "vmovdqu64 %%zmm2, 128(%0)\n\t"
      "vmovdqu64 %%zmm3, 192(%0)\n\t"
      "vmovdqu64 %%zmm4, 256(%0)\n\t"
      "vmovdqu64 %%zmm5, 320(%0)\n\t"
      "vmovdqu64 %%zmm6, 384(%0)\n\t"
      "vmovdqu64 %%zmm7, 448(%0)\n\t"
      "vmovdqu64 %%zmm8, 512(%0)\n\t"
      "vmovdqu64 %%zmm9, 576(%0)\n\t"
      "vmovdqu64 %%zmm10, 640(%0)\n\t"
      "vmovdqu64 %%zmm11, 704(%0)\n\t"
      "vmovdqu64 %%zmm12, 768(%0)\n\t"
      "vmovdqu64 %%zmm13, 832(%0)\n\t"
      "vmovdqu64 %%zmm14, 896(%0)\n\t"
      "vmovdqu64 %%zmm15, 960(%0)\n\t"
      "vmovdqu64 %%zmm16, 1024(%0)\n\t"
      "vmovdqu64 %%zmm17, 1088(%0)\n\t"
      "vmovdqu64 %%zmm18, 1152(%0)\n\t"
      "vmovdqu64 %%zmm19, 1216(%0)\n\t"
      "vmovdqu64 %%zmm20, 1280(%0)\n\t"
      "vmovdqu64 %%zmm21, 1344(%0)\n\t"
      "vmovdqu64 %%zmm22, 1408(%0)\n\t"
      "vmovdqu64 %%zmm23, 1472(%0)\n\t"
      "vmovdqu64 %%zmm24, 1536(%0)\n\t"
      "vmovdqu64 %%zmm25, 1600(%0)\n\t"
      "vmovdqu64 %%zmm26, 1664(%0)\n\t"
      "vmovdqu64 %%zmm27, 1728(%0)\n\t"
      "vmovdqu64 %%zmm28, 1792(%0)\n\t"
      "vmovdqu64 %%zmm29, 1856(%0)\n\t"
      "vmovdqu64 %%zmm30, 1920(%0)\n\t"
      "vmovdqu64 %%zmm31, 1984(%0)\n\t"
      "kmovw %%k0, 2048(%0)\n\t"
      "kmovw %%k1, 2050(%0)\n\t"
      "kmovw %%k2, 2052(%0)\n\t"
      "kmovw %%k3, 2054(%0)\n\t"
      "kmovw %%k4, 2056(%0)\n\t"
      "kmovw %%k5, 2058(%0)\n\t"
      "kmovw %%k6, 2060(%0)\n\t"
      "kmovw %%k7, 2062(%0)\n\t"
      :
      : "r"(out)
      : "memory");
}

#else

void ClearVectorRegisters() noexcept {}

void ClearWideVectorRegisters() noexcept {}

void ClearEvexVectorRegisters() noexcept {}

// The sizes in these three fallbacks match the x86-64 layouts, so a caller can use the same
// buffers on either target. All zeros here says nothing about the real registers, which are never
// read.
void ReadVectorRegisters(uint8_t* out) noexcept { std::memset(out, 0, 256); }

void ReadWideVectorRegisters(uint8_t* out) noexcept { std::memset(out, 0, 512); }

void ReadEvexVectorRegisters(uint8_t* out) noexcept { std::memset(out, 0, 2064); }

#endif

}  // namespace pelorin
