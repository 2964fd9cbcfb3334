#include "crypto/vector_registers.h"

#include <cstring>

namespace pelorin {

#if defined(__x86_64__)

void ClearVectorRegisters() noexcept {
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

void ReadVectorRegisters(uint8_t* out) noexcept {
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

#else

void ClearVectorRegisters() noexcept {}

void ReadVectorRegisters(uint8_t* out) noexcept { std::memset(out, 0, 256); }

void ReadWideVectorRegisters(uint8_t* out) noexcept { std::memset(out, 0, 512); }

#endif

}  // namespace pelorin
