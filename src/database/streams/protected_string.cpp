#include "database/streams/protected_string.h"

#include <algorithm>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "crypto/secure_wipe.h"
#include "platform/memory/key_pages.h"
#include "platform/memory/stack_wipe.h"
#include "platform/system/random.h"

namespace pelorin {

namespace {

// The key schedule lives for the whole run: in pages of its own, out of core dumps and swap.
std::unique_ptr<InKeyPages<Cfb8Lanes>>& MemoryKeyCipher() {
  static std::unique_ptr<InKeyPages<Cfb8Lanes>> cipher;
  return cipher;
}

// The key is 128 random bits; the IV is the encryption of the zero block under it.
const Cfb8Lanes& KeyedCipher() {
  auto& cipher = MemoryKeyCipher();
  if (!cipher) {
    uint8_t key[Cfb8Lanes::kKeyBytes];
    RandomBytes(key, sizeof(key));
    cipher = std::make_unique<InKeyPages<Cfb8Lanes>>(key, nullptr);
    SecureZero(key, sizeof(key));
  }
  return **cipher;
}

bool AllEmpty(std::span<const MemPiece> pieces) {
  return std::all_of(pieces.begin(), pieces.end(),
                     [](const MemPiece& piece) { return piece.size == 0; });
}

constexpr unsigned kMaxBatchThreads = 4;

// The processors do not change while the program runs, and asking reads a file of the system
// each time: the count is taken once.
unsigned BatchThreads() {
  static const unsigned threads =
      std::min(kMaxBatchThreads, std::max(1u, std::thread::hardware_concurrency()));
  return threads;
}

// Runs fn over the pieces, a large batch split into runs of about equal bytes, one per thread,
// the last on the calling thread. A thread that cannot be started leaves its run to the caller.
template <typename Fn>
void ForEachRun(std::span<const MemPiece> pieces, Fn fn) {
  size_t total = 0;
  for (const MemPiece& piece : pieces) {
    total += piece.size;
  }
  if (total <= kMemParallelBatchBytes || pieces.size() < 2) {
    fn(pieces);
    return;
  }
  const unsigned threads = BatchThreads();
  if (threads < 2) {
    fn(pieces);
    return;
  }
  const size_t share = (total + threads - 1) / threads;
  std::vector<std::jthread> workers;
  workers.reserve(threads - 1);
  size_t begin = 0;
  while (begin < pieces.size()) {
    size_t end = begin;
    size_t bytes = 0;
    while (end < pieces.size() && (bytes < share || end == begin)) {
      bytes += pieces[end].size;
      ++end;
    }
    const std::span<const MemPiece> run = pieces.subspan(begin, end - begin);
    begin = end;
    if (begin >= pieces.size() || workers.size() + 1 >= threads) {
      // The calling thread takes the last run, with whatever is left.
      fn(pieces.subspan(begin - run.size()));
      break;
    }
    try {
      workers.emplace_back(StackClearing([fn, run] { fn(run); }));
    } catch (const std::system_error&) {
      fn(run);
    }
  }
  // The jthreads join here.
}

}  // namespace

void MemEncrypt(void* buffer, int32_t size) {
  if (size > 0) {
    KeyedCipher().Encrypt(buffer, static_cast<size_t>(size));
  }
}

void MemDecrypt(void* buffer, int32_t size) {
  if (size > 0) {
    KeyedCipher().Decrypt(buffer, static_cast<size_t>(size));
  }
}

void MemEncryptMany(std::span<const MemPiece> pieces) {
  if (!AllEmpty(pieces)) {
    const Cfb8Lanes& cipher = KeyedCipher();
    ForEachRun(pieces, [&cipher](std::span<const MemPiece> run) { cipher.EncryptMany(run); });
  }
}

void MemEncryptManyHere(std::span<const MemPiece> pieces) {
  if (!AllEmpty(pieces)) {
    KeyedCipher().EncryptMany(pieces);
  }
}

void MakeMemoryKey() { static_cast<void>(KeyedCipher()); }

void MemDecryptMany(std::span<const MemPiece> pieces) {
  if (!AllEmpty(pieces)) {
    const Cfb8Lanes& cipher = KeyedCipher();
    ForEachRun(pieces, [&cipher](std::span<const MemPiece> run) { cipher.DecryptMany(run); });
  }
}

std::string ProtectString(std::string_view s) {
  std::string result(s);
  if (!result.empty()) {
    KeyedCipher().Encrypt(result.data(), result.size());
  }
  return result;
}

SecureBuffer UnprotectString(std::string_view s) {
  SecureBuffer result(s);
  if (result.size() != 0) {
    KeyedCipher().Decrypt(result.data(), result.size());
  }
  return result;
}

bool MemoryKeyCipherExists() { return MemoryKeyCipher() != nullptr; }

const KeyPages* MemoryKeyPages() {
  return MemoryKeyCipher() ? &MemoryKeyCipher()->Pages() : nullptr;
}

void FreeMemoryKeyCipher() { MemoryKeyCipher().reset(); }

}  // namespace pelorin
