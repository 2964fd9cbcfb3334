#pragma once

namespace pelorin {

// Which instruction-set extensions the accelerated primitives may use. Each answer is the
// processor's capability, unless the portable code has been forced (tests do that to run both
// paths over the same vectors; PELORIN_CRYPTO_PORTABLE=1 in the environment does it too).
bool CpuHasAesNi() noexcept;
bool CpuHasShaNi() noexcept;
bool CpuHasSsse3() noexcept;
bool CpuHasAvx2() noexcept;
// AVX-512F with the forms on 256-bit registers (VL), and a system that keeps the AVX-512 state,
// unless the portable code or AVX2 alone has been forced.
bool CpuHasAvx512Vl() noexcept;
// The vector AES instructions on 256-bit registers (with AVX2, and a system that keeps those
// registers), unless the portable code or the 128-bit AES code has been forced.
bool CpuHasVaes() noexcept;

// Objects choose their code path when they are keyed or initialised, so a change affects only
// objects initialised afterwards.
void ForcePortableCrypto(bool force) noexcept;
bool PortableCryptoForced() noexcept;
// Keeps AES on the 128-bit AES instructions where the wider ones could run it (tests run both).
void ForceNarrowAes(bool force) noexcept;
bool NarrowAesForced() noexcept;
// Keeps the vector code that could use AVX-512VL on its AVX2 forms (tests run both).
void ForceAvx2Only(bool force) noexcept;
bool Avx2OnlyForced() noexcept;

}  // namespace pelorin
