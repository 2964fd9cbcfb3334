#include "platform/system/guid.h"

#include <pthread.h>

#include <atomic>
#include <cstring>

#include "platform/system/random.h"

namespace pelorin {

namespace {

// Text positions: the byte index each pair of hexadecimal digits fills, in text order.
constexpr int kTextOrder[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// GUIDs are identities, not secrets: they are cut from a block of the kernel's random bytes
// fetched for many at once, so that a new database object (its own GUID, its fields' and its
// user's) costs no system call of its own. Each thread has its block; a forked child drops the
// block it inherited, so that parent and child never hand out the same bytes.
constexpr size_t kPoolBytes = 1024;

std::atomic<uint64_t> fork_generation{0};

void AfterForkInChild() { fork_generation.fetch_add(1, std::memory_order_relaxed); }

struct GuidPool {
  uint8_t bytes[kPoolBytes];
  size_t used = kPoolBytes;
  uint64_t generation = 0;
};

void TakeRandomBytes(uint8_t* out, size_t size) {
  static const bool watching_forks = ::pthread_atfork(nullptr, nullptr, AfterForkInChild) == 0;
  if (!watching_forks || size > kPoolBytes / 2) {
    RandomBytes(out, size);
    return;
  }
  thread_local GuidPool pool;
  const uint64_t generation = fork_generation.load(std::memory_order_relaxed);
  if (pool.generation != generation || kPoolBytes - pool.used < size) {
    RandomBytes(pool.bytes, kPoolBytes);
    pool.used = 0;
    pool.generation = generation;
  }
  std::memcpy(out, pool.bytes + pool.used, size);
  pool.used += size;
}

}  // namespace

uint32_t TGuid::Data1() const {
  return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}
uint16_t TGuid::Data2() const { return static_cast<uint16_t>(bytes[4] | (bytes[5] << 8)); }
uint16_t TGuid::Data3() const { return static_cast<uint16_t>(bytes[6] | (bytes[7] << 8)); }

bool TGuid::IsNull() const {
  for (const uint8_t b : bytes) {
    if (b != 0) return false;
  }
  return true;
}

TGuid NewGuid() {
  TGuid guid;
  NewGuids({&guid, 1});
  return guid;
}

void NewGuids(std::span<TGuid> guids) {
  static_assert(sizeof(TGuid) == 16);
  TakeRandomBytes(reinterpret_cast<uint8_t*>(guids.data()), guids.size_bytes());
  for (TGuid& guid : guids) {
    // Version 4 lives in the high nibble of Data3 (byte 7 in the little-endian layout).
    guid.bytes[7] = static_cast<uint8_t>((guid.bytes[7] & 0x0F) | 0x40);
    guid.bytes[8] = static_cast<uint8_t>((guid.bytes[8] & 0x3F) | 0x80);
  }
}

std::string GuidToString(const TGuid& guid) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text = "{";
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    const uint8_t b = guid.bytes[kTextOrder[i]];
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  text += '}';
  return text;
}

std::string GuidToStringNoBraces(const TGuid& guid) {
  const std::string braced = GuidToString(guid);
  return braced.substr(1, braced.size() - 2);
}

std::optional<TGuid> StringToGuid(std::string_view text) {
  if (text.size() != 38 || text.front() != '{' || text.back() != '}') return std::nullopt;
  TGuid guid;
  size_t pos = 1;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) {
      if (text[pos] != '-') return std::nullopt;
      ++pos;
    }
    const int high = HexValue(text[pos]);
    const int low = HexValue(text[pos + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    guid.bytes[kTextOrder[i]] = static_cast<uint8_t>(high * 16 + low);
    pos += 2;
  }
  return guid;
}

std::optional<TGuid> StringToGuidEitherForm(std::string_view text) {
  if (!text.empty() && text.front() == '{') return StringToGuid(text);
  return StringToGuid("{" + std::string(text) + "}");
}

}  // namespace pelorin
