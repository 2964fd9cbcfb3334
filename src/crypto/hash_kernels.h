#pragma once

#include <cstddef>
#include <cstdint>

// The compression functions of the hashes on the processor's hash and vector instructions, which
// the hash classes choose among when they are initialised. Each compresses `blocks` whole blocks
// of `data` into the chaining value `state` (the hash's words, in the processor's byte order) and
// leaves none of the message or chaining value in the vector registers it wrote: it sets them to
// zero when it ends (vector_registers.h). x86 only.
namespace pelorin {

// SHA-1 and SHA-256 on the SHA instructions. Callers check CpuHasShaNi() first.
namespace sha1_shani {
void Compress(uint32_t* state, const uint8_t* data, size_t blocks);
}  // namespace sha1_shani
namespace sha256_shani {
void Compress(uint32_t* state, const uint8_t* data, size_t blocks);
}  // namespace sha256_shani

// SHA-512 (and SHA-384) with the message schedule in 256-bit registers: on AVX2 with BMI and
// BMI2 (callers check CpuHasAvx2() and those first), and on the same with the AVX-512VL forms
// (callers also check CpuHasAvx512Vl()).
namespace sha512_avx2 {
void Compress(uint64_t* state, const uint8_t* data, size_t blocks);
}  // namespace sha512_avx2
namespace sha512_avx512 {
void Compress(uint64_t* state, const uint8_t* data, size_t blocks);
}  // namespace sha512_avx512

}  // namespace pelorin
