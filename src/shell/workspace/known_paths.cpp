#include "shell/workspace/known_paths.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <string>

#include "platform/text_time/text.h"

namespace pelorin::shell {

namespace {

static_assert(std::endian::native == std::endian::little, "the word loads assume little endian");

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighBits = kOnes * 0x80;

// Eight ASCII bytes with the capitals made small ones, all at once: a byte gets 0x20 where it
// is at least 'A' and not above 'Z'. No byte may have its high bit set (no carries then).
uint64_t LowerAsciiWord(uint64_t word) {
  const uint64_t from_a = word + kOnes * (0x80 - 'A');
  const uint64_t above_z = word + kOnes * (0x80 - 'Z' - 1);
  return word | (((from_a & ~above_z) & kHighBits) >> 2);
}

uint64_t Load(const char* at) {
  uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

// The text's last size % 8 bytes (none when the size is a multiple of eight) as one word,
// zero above them: the last eight bytes loaded at once and shifted where the text has them.
uint64_t TailWord(std::string_view text) {
  const size_t rest = text.size() % 8;
  if (rest == 0) return 0;
  if (text.size() >= 8) return Load(text.data() + text.size() - 8) >> (8 * (8 - rest));
  uint64_t word = 0;
  std::memcpy(&word, text.data(), rest);
  return word;
}

// A letter and its capital differ only in the 0x20 bit: the hash is taken with that bit set in
// every byte. It folds a few other pairs too ('@' and '`', '[' and '{' ...), which costs only
// a comparison more where such paths meet; equality is decided by SameAscii.
constexpr uint64_t kCaseBits = kOnes * 0x20;
constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;

uint64_t Finish(uint64_t hash) {
  hash ^= hash >> 32;
  hash *= kMultiplier;
  return hash ^ (hash >> 29);
}

// The hash of an ASCII text, the same for texts equal without regard to case; false when the
// text is not ASCII.
bool HashAscii(std::string_view text, uint64_t& hash) {
  uint64_t h = text.size();
  uint64_t high = 0;
  const size_t whole = text.size() / 8 * 8;
  for (size_t at = 0; at < whole; at += 8) {
    const uint64_t word = Load(text.data() + at);
    high |= word;
    h = (h ^ (word | kCaseBits)) * kMultiplier;
  }
  const uint64_t tail = TailWord(text);
  if (((high | tail) & kHighBits) != 0) return false;
  hash = Finish(h ^ (tail | kCaseBits));
  return true;
}

// Two ASCII texts equal without regard to case.
bool SameAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  if (std::memcmp(a.data(), b.data(), a.size()) == 0) return true;
  const size_t whole = a.size() / 8 * 8;
  for (size_t at = 0; at < whole; at += 8) {
    if (LowerAsciiWord(Load(a.data() + at)) != LowerAsciiWord(Load(b.data() + at))) return false;
  }
  return LowerAsciiWord(TailWord(a)) == LowerAsciiWord(TailWord(b));
}

}  // namespace

KnownPaths::KnownPaths(size_t count) { slots_.resize(SlotCountFor(count)); }

size_t KnownPaths::SlotCountFor(size_t count) {
  // At most half the slots used keeps the probes short.
  return std::bit_ceil(std::max<size_t>(16, count * 2));
}

void KnownPaths::Reserve(size_t count) {
  if (SlotCountFor(count) > slots_.size()) Rehash(SlotCountFor(count));
}

KnownPaths::Key KnownPaths::KeyOf(std::string_view path) {
  Key key;
  if (HashAscii(path, key.hash)) return key;
  // Texts beyond ASCII are hashed as their case foldings, so that texts SameText finds equal
  // hash alike (a folding may also be ASCII).
  key.ascii = false;
  const std::string folded = FoldCase(path);
  if (!HashAscii(folded, key.hash)) {
    key.hash = std::hash<std::string_view>()(folded);
  }
  return key;
}

size_t KnownPaths::SlotFor(std::string_view path, const Key& key) const {
  const size_t mask = slots_.size() - 1;
  for (size_t at = static_cast<size_t>(key.hash) & mask;; at = (at + 1) & mask) {
    const Slot& slot = slots_[at];
    if (slot.position == kEmpty) return at;
    if (slot.hash != key.hash) continue;
    const std::string_view known(slot.data, slot.size);
    if ((slot.position & kAsciiBit) != 0 && key.ascii ? SameAscii(known, path)
                                                      : SameText(known, path)) {
      return at;
    }
  }
}

void KnownPaths::Rehash(size_t slot_count) {
  std::vector<Slot> old(slot_count);
  old.swap(slots_);
  const size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.position == kEmpty) continue;
    size_t at = static_cast<size_t>(slot.hash) & mask;
    while (slots_[at].position != kEmpty) at = (at + 1) & mask;
    slots_[at] = slot;
  }
}

void KnownPaths::Add(std::string_view path, size_t position, const Key& key) {
  if (position > kMaxPosition) return;  // beyond any list of databases
  if ((used_ + 1) * 2 > slots_.size()) Rehash(slots_.size() * 2);
  Slot& slot = slots_[SlotFor(path, key)];
  if (slot.position != kEmpty) return;
  slot = Slot{key.hash, path.data(), static_cast<uint32_t>(path.size()),
              static_cast<uint32_t>(position) | (key.ascii ? kAsciiBit : 0)};
  ++used_;
}

size_t KnownPaths::Find(std::string_view path, const Key& key) const {
  const uint32_t position = slots_[SlotFor(path, key)].position;
  return position == kEmpty ? kNone : position & ~kAsciiBit;
}

}  // namespace pelorin::shell
