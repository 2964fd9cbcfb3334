#pragma once

#include <cstdint>

namespace pelorin {

// Sets the vector registers the cipher and hash kernels use (xmm0 to xmm15) to zero. The
// kernels keep round keys, chaining values and data there; left behind, they would be saved on
// the stack by the next code that stores the registers (a signal handler, the dynamic linker's
// lazy-binding trampoline) and stay there in a dead frame. Each kernel calls it last.
void ClearVectorRegisters() noexcept;
// The same for the kernels on 256-bit registers: every bit of ymm0 to ymm15 (of zmm0 to zmm15
// where there is AVX-512). Only where AVX is available.
void ClearWideVectorRegisters() noexcept;
// The same for the kernels with the AVX-512 forms, which may also write zmm16 to zmm31 and the
// mask registers k0 to k7: all of those too. Only where CpuHasAvx512Vl() holds.
void ClearEvexVectorRegisters() noexcept;

// Copies xmm0 to xmm15, 16 bytes each, to `out` (256 bytes); zero-filled where there are no
// such registers. For tests of the clearing.
void ReadVectorRegisters(uint8_t* out) noexcept;
// Copies ymm0 to ymm15, 32 bytes each, to `out` (512 bytes): the kernels on 256-bit registers
// clear all of their bits. Only where CpuHasVaes() (or AVX) holds; zero-filled off x86.
void ReadWideVectorRegisters(uint8_t* out) noexcept;
// Copies zmm0 to zmm31, 64 bytes each, and the low 16 bits of the mask registers k0 to k7, 2
// bytes each, to `out` (2064 bytes): the kernels on AVX-512 forms clear all of them. Only where
// CpuHasAvx512Vl() holds; zero-filled off x86.
void ReadEvexVectorRegisters(uint8_t* out) noexcept;

}  // namespace pelorin
