#include "shell/workspace/known_paths.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <string>

#include "platform/text.h"

namespace pelorin::shell {

namespace {

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighBits = kOnes * 0x80;

// Eight ASCII bytes with the capitals made small ones, all at once: a byte gets 0x20 where it
// is at least 'A' and not above 'Z'. No byte may have its high bit set (no carries then).
uint64_t LowerAsciiWord(uint64_t word) {
  const uint64_t from_a = word + kOnes * (0x80 - 'A');
  const uint64_t above_z = word + kOnes * (0x80 - 'Z' - 1);
  return word | (((from_a & ~above_z) & kHighBits) >> 2);
}

// The bytes from `at` on, up to eight, as one word (zero past the end).
uint64_t WordAt(std::string_view text, size_t at) {
  uint64_t word = 0;
  std::memcpy(&word, text.data() + at, std::min<size_t>(8, text.size() - at));
  return word;
}

uint64_t Mix(uint64_t hash, uint64_t word) {
  hash = (hash ^ word) * 0x9E3779B97F4A7C15ull;
  return hash ^ (hash >> 29);
}

// The hash of an ASCII text's small-letter form; false when the text is not ASCII.
bool HashAscii(std::string_view text, uint64_t& hash) {
  hash = text.size();
  for (size_t at = 0; at < text.size(); at += 8) {
    const uint64_t word = WordAt(text, at);
    if ((word & kHighBits) != 0) return false;
    hash = Mix(hash, LowerAsciiWord(word));
  }
  return true;
}

bool SameAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t at = 0; at < a.size(); at += 8) {
    if (LowerAsciiWord(WordAt(a, at)) != LowerAsciiWord(WordAt(b, at))) return false;
  }
  return true;
}

}  // namespace

KnownPaths::KnownPaths(size_t count) {
  slots_.resize(std::bit_ceil(std::max<size_t>(16, count * 2)));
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
    if (slot.position == kNone) return at;
    if (slot.hash == key.hash &&
        (slot.ascii && key.ascii ? SameAscii(slot.path, path) : SameText(slot.path, path))) {
      return at;
    }
  }
}

void KnownPaths::Grow() {
  std::vector<Slot> old(slots_.size() * 2);
  old.swap(slots_);
  const size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.position == kNone) continue;
    size_t at = static_cast<size_t>(slot.hash) & mask;
    while (slots_[at].position != kNone) at = (at + 1) & mask;
    slots_[at] = slot;
  }
}

void KnownPaths::Add(std::string_view path, size_t position) {
  if ((used_ + 1) * 2 > slots_.size()) Grow();
  const Key key = KeyOf(path);
  Slot& slot = slots_[SlotFor(path, key)];
  if (slot.position != kNone) return;
  slot = Slot{path, key.hash, position, key.ascii};
  ++used_;
}

size_t KnownPaths::Find(std::string_view path) const {
  return slots_[SlotFor(path, KeyOf(path))].position;
}

}  // namespace pelorin::shell
