#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace pelorin::shell {

// The positions of the listed databases by their full paths, compared without regard to case
// (as SameText compares): one flat table made for a folder scan, with no allocation per entry,
// so that a folder of many files costs one look-up per file and no search through the list.
// The table refers to the paths it was given; they must outlive it.
class KnownPaths {
 public:
  static constexpr size_t kNone = static_cast<size_t>(-1);

  // What a path is looked up by; made once, it serves a Find and then an Add of the same path.
  struct Key {
    uint64_t hash = 0;
    bool ascii = true;
  };
  static Key KeyOf(std::string_view path);

  // Room for `count` paths without growing.
  explicit KnownPaths(size_t count);
  // Room for `count` paths in all without growing.
  void Reserve(size_t count);
  // Adds the path unless an equal one is there (the first one added stays).
  void Add(std::string_view path, size_t position) { Add(path, position, KeyOf(path)); }
  // The same with the path's key at hand (KeyOf of these very bytes).
  void Add(std::string_view path, size_t position, const Key& key);
  // The position of the path equal to `path`, or kNone.
  [[nodiscard]] size_t Find(std::string_view path) const { return Find(path, KeyOf(path)); }
  [[nodiscard]] size_t Find(std::string_view path, const Key& key) const;

 private:
  struct Slot {
    uint64_t hash = 0;
    const char* data = nullptr;
    uint32_t size = 0;
    // The position, kEmpty for a free slot; the top bit tells an ASCII path.
    uint32_t position = kEmpty;
  };
  static constexpr uint32_t kEmpty = UINT32_MAX;
  static constexpr uint32_t kAsciiBit = 0x80000000u;
  // Below what would read as kEmpty with the ASCII bit.
  static constexpr size_t kMaxPosition = kAsciiBit - 2;

  static size_t SlotCountFor(size_t count);
  // The slot that holds an equal path, else the free slot where it would go.
  size_t SlotFor(std::string_view path, const Key& key) const;
  void Rehash(size_t slot_count);

  std::vector<Slot> slots_;
  size_t used_ = 0;
};

}  // namespace pelorin::shell
