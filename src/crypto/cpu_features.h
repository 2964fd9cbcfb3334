#pragma once

namespace pelorin {

// Which instruction-set extensions the accelerated primitives may use. Each answer is the
// processor's capability, unless the portable code has been forced (tests do that to run both
// paths over the same vectors; PELORIN_CRYPTO_PORTABLE=1 in the environment does it too).
bool CpuHasAesNi() noexcept;
bool CpuHasShaNi() noexcept;
bool CpuHasSsse3() noexcept;
bool CpuHasAvx2() noexcept;

// Objects choose their code path when they are keyed or initialised, so a change affects only
// objects initialised afterwards.
void ForcePortableCrypto(bool force) noexcept;
bool PortableCryptoForced() noexcept;

}  // namespace pelorin
