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

  // Room for `count` paths without growing.
  explicit KnownPaths(size_t count);
  // Adds the path unless an equal one is there (the first one added stays).
  void Add(std::string_view path, size_t position);
  // The position of the path equal to `path`, or kNone.
  [[nodiscard]] size_t Find(std::string_view path) const;

 private:
  struct Key {
    uint64_t hash = 0;
    bool ascii = true;
  };
  struct Slot {
    std::string_view path;
    uint64_t hash = 0;
    size_t position = kNone;
    bool ascii = true;
  };
  static Key KeyOf(std::string_view path);
  // The slot that holds an equal path, else the free slot where it would go.
  size_t SlotFor(std::string_view path, const Key& key) const;
  void Grow();

  std::vector<Slot> slots_;
  size_t used_ = 0;
};

}  // namespace pelorin::shell
