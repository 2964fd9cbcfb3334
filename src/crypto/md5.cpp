#include "crypto/md5.h"

#include <bit>
#include <utility>

#include "crypto/hash_internal.h"

namespace pelorin {
namespace {

using namespace hash_internal;

constexpr uint32_t kInitial[4] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};

// T[i] = floor(|sin(i + 1)| * 2^32).
constexpr uint32_t kT[64] = {
    0xD76AA478, 0xE8C7B756, 0x242070DB, 0xC1BDCEEE, 0xF57C0FAF, 0x4787C62A, 0xA8304613, 0xFD469501,
    0x698098D8, 0x8B44F7AF, 0xFFFF5BB1, 0x895CD7BE, 0x6B901122, 0xFD987193, 0xA679438E, 0x49B40821,
    0xF61E2562, 0xC040B340, 0x265E5A51, 0xE9B6C7AA, 0xD62F105D, 0x02441453, 0xD8A1E681, 0xE7D3FBC8,
    0x21E1CDE6, 0xC33707D6, 0xF4D50D87, 0x455A14ED, 0xA9E3E905, 0xFCEFA3F8, 0x676F02D9, 0x8D2A4C8A,
    0xFFFA3942, 0x8771F681, 0x6D9D6122, 0xFDE5380C, 0xA4BEEA44, 0x4BDECFA9, 0xF6BB4B60, 0xBEBFBC70,
    0x289B7EC6, 0xEAA127FA, 0xD4EF3085, 0x04881D05, 0xD9D4D039, 0xE6DB99E5, 0x1FA27CF8, 0xC4AC5665,
    0xF4292244, 0x432AFF97, 0xAB9423A7, 0xFC93A039, 0x655B59C3, 0x8F0CCC92, 0xFFEFF47D, 0x85845DD1,
    0x6FA87E4F, 0xFE2CE6E0, 0xA3014314, 0x4E0811A1, 0xF7537E82, 0xBD3AF235, 0x2AD7D2BB, 0xEB86D391};

constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// Which message word step I reads.
constexpr int WordIndex(int i) {
  switch (i / 16) {
    case 0:
      return i;
    case 1:
      return (1 + 5 * i) % 16;
    case 2:
      return (5 + 3 * i) % 16;
    default:
      return (7 * i) % 16;
  }
}

// Step I of 64. The roles a, b, c, d rotate through v[] by one place per step, so no value
// moves between registers. The message word and constant are added first: they do not depend
// on the previous step, which shortens the dependency chain.
template <int I>
PELORIN_HASH_INLINE void Step(uint32_t* v, const uint8_t* block) noexcept {
  constexpr int r = I % 4;
  uint32_t& a = v[(4 - r) & 3];
  const uint32_t b = v[(5 - r) & 3];
  const uint32_t c = v[(6 - r) & 3];
  const uint32_t d = v[(7 - r) & 3];
  uint32_t t = a + LoadLe32(block + 4 * WordIndex(I)) + kT[I];
  if constexpr (I < 16) {
    t += d ^ (b & (c ^ d));
  } else if constexpr (I < 32) {
    // (b & d) | (c & ~d): the two terms never share a bit, so they can be added separately.
    t += c & ~d;
    t += b & d;
  } else if constexpr (I < 48) {
    t += b ^ c ^ d;
  } else {
    t += c ^ (b | ~d);
  }
  a = b + std::rotl(t, kShift[I / 16][I % 4]);
}

template <int... I>
PELORIN_HASH_INLINE void AllSteps(uint32_t* v, const uint8_t* block,
                                  std::integer_sequence<int, I...>) noexcept {
  (Step<I>(v, block), ...);
}

void Compress(uint32_t* state, const uint8_t* data, size_t blocks) {
  for (; blocks != 0; --blocks, data += 64) {
    uint32_t v[4] = {state[0], state[1], state[2], state[3]};
    AllSteps(v, data, std::make_integer_sequence<int, 64>());
    state[0] += v[0];
    state[1] += v[1];
    state[2] += v[2];
    state[3] += v[3];
  }
}

constexpr THashClass kClass{16, "MD5", 128, &CreateHash<TDCP_md5>, &TDCP_md5::SelfTest};

}  // namespace

const THashClass& TDCP_md5::StaticClass() { return kClass; }

const THashClass& TDCP_md5::Class() const { return kClass; }

bool TDCP_md5::SelfTest() {
  static constexpr KnownAnswer kAnswers[] = {
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
  };
  TDCP_md5 hash;
  return CheckKnownAnswers(hash, kAnswers);
}

void TDCP_md5::Init() { Start(kInitial, &Compress); }

}  // namespace pelorin
