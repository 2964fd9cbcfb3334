#include "platform/memory/wiping_memory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

namespace pelorin {
namespace {

// An underlying allocator the test owns: it records the content of every block at the moment
// it is given back (or reallocated), so the test never reads freed memory. Each of its blocks
// has a readable pad in front, so a block it hands out directly (a "foreign" block, from before
// the wiping manager) can be probed for a header without reading outside memory.
class RecordingHeap {
 public:
  static RecordingHeap* current;
  static constexpr size_t kPad = 16;

  PreviousMemoryManager Manager() { return {&Get, &Free, &Realloc}; }

  struct Event {
    char kind;  // 'f' free, 'r' realloc
    void* block;
    std::vector<uint8_t> content;  // the whole block as it was handed back
    size_t new_size = 0;
  };
  std::vector<Event> events;
  std::map<void*, size_t> live;
  bool fail = false;

 private:
  static uint8_t* Base(void* block) { return static_cast<uint8_t*>(block) - kPad; }
  static void* Get(size_t size) {
    if (current->fail) return nullptr;
    auto* base = static_cast<uint8_t*>(std::malloc(size + kPad));
    std::memset(base, 0xEE, kPad);
    void* block = base + kPad;
    current->live[block] = size;
    return block;
  }
  static void Free(void* block) {
    Record('f', block, 0);
    current->live.erase(block);
    std::free(Base(block));
  }
  static void* Realloc(void* block, size_t size) {
    if (current->fail) return nullptr;
    if (block == nullptr) return Get(size);
    Record('r', block, size);
    current->live.erase(block);
    auto* base = static_cast<uint8_t*>(std::realloc(Base(block), size + kPad));
    void* moved = base + kPad;
    current->live[moved] = size;
    return moved;
  }
  static void Record(char kind, void* block, size_t new_size) {
    Event event{kind, block, {}, new_size};
    const auto it = current->live.find(block);
    if (it != current->live.end()) {
      const auto* bytes = static_cast<uint8_t*>(block);
      event.content.assign(bytes, bytes + it->second);
    }
    current->events.push_back(std::move(event));
  }
};

RecordingHeap* RecordingHeap::current = nullptr;

class WipingMemoryTest : public ::testing::Test {
 protected:
  void SetUp() override { RecordingHeap::current = &heap_; }
  void TearDown() override {
    RecordingHeap::current = nullptr;
    EXPECT_TRUE(heap_.live.empty()) << "blocks left";
  }
  RecordingHeap heap_;
};

TEST_F(WipingMemoryTest, FreedBlockReads55ThroughoutBeforeItIsReleased) {
  const auto manager = heap_.Manager();
  auto* p = static_cast<char*>(WipeGetMem(10, manager));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u) << "the header keeps 16-byte alignment";
  EXPECT_TRUE(HasValidWipeHeader(p));
  EXPECT_EQ(WipeBlockSize(p), 10u);
  std::memcpy(p, "secret-pw", 10);
  EXPECT_EQ(WipeFreeMem(p, manager), 0);
  ASSERT_EQ(heap_.events.size(), 1u);
  const auto& freed = heap_.events[0];
  EXPECT_EQ(freed.block, p - kWipeHeaderSize);
  ASSERT_EQ(freed.content.size(), 10 + kWipeHeaderSize);
  for (uint8_t b : freed.content) EXPECT_EQ(b, 0x55);
}

TEST_F(WipingMemoryTest, ShrinkZeroesTheCutTailAndRewritesTheHeader) {
  const auto manager = heap_.Manager();
  auto* p = static_cast<uint8_t*>(WipeGetMem(100, manager));
  std::memset(p, 'S', 100);
  auto* q = static_cast<uint8_t*>(WipeReallocMem(p, 40, manager));
  ASSERT_NE(q, nullptr);
  ASSERT_EQ(heap_.events.size(), 1u);
  const auto& shrink = heap_.events[0];
  EXPECT_EQ(shrink.kind, 'r');
  EXPECT_EQ(shrink.new_size, 40 + kWipeHeaderSize);
  for (size_t i = kWipeHeaderSize + 40; i < kWipeHeaderSize + 100; ++i)
    EXPECT_EQ(shrink.content[i], 0) << i;
  for (size_t i = 0; i < 40; ++i) EXPECT_EQ(q[i], 'S');
  EXPECT_EQ(WipeBlockSize(q), 40u);
  WipeFreeMem(q, manager);
}

TEST_F(WipingMemoryTest, GrowWipesTheOldCopyAfterCopyingIt) {
  const auto manager = heap_.Manager();
  auto* p = static_cast<uint8_t*>(WipeGetMem(32, manager));
  std::memset(p, 'K', 32);
  auto* q = static_cast<uint8_t*>(WipeReallocMem(p, 4096, manager));
  ASSERT_NE(q, nullptr);
  ASSERT_EQ(heap_.events.size(), 1u);
  EXPECT_EQ(heap_.events[0].kind, 'f') << "the old block is freed by us, not moved by the heap";
  for (uint8_t b : heap_.events[0].content) EXPECT_EQ(b, 0x55);
  for (size_t i = 0; i < 32; ++i) EXPECT_EQ(q[i], 'K');
  EXPECT_EQ(WipeBlockSize(q), 4096u);
  // Out of memory while growing: nothing is lost, the old block stays.
  heap_.fail = true;
  EXPECT_EQ(WipeReallocMem(q, 1 << 20, manager), nullptr);
  EXPECT_EQ(q[0], 'K');
  heap_.fail = false;
  WipeFreeMem(q, manager);
}

TEST_F(WipingMemoryTest, ForeignBlocksAndNull) {
  const auto manager = heap_.Manager();
  EXPECT_EQ(WipeFreeMem(nullptr, manager), 0);
  EXPECT_TRUE(heap_.events.empty());
  // A block from before the manager: handed out by the previous manager itself.
  auto* foreign = static_cast<uint8_t*>(manager.get(64));
  std::memset(foreign, 'F', 64);
  EXPECT_FALSE(HasValidWipeHeader(foreign));
  auto* moved = static_cast<uint8_t*>(WipeReallocMem(foreign, 128, manager, true));
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(heap_.events.back().kind, 'r');
  EXPECT_EQ(heap_.events.back().new_size, 128u) << "no room for a header was added";
  EXPECT_EQ(moved[0], 'F') << "reallocated unchanged";
  WipeFreeMem(moved, manager, true);
  EXPECT_EQ(heap_.events.back().kind, 'f');
  EXPECT_EQ(heap_.events.back().block, moved) << "released as it is";
  EXPECT_EQ(heap_.events.back().content[0], 'F') << "content intact, not wiped";
  // nullptr reallocation is a get.
  void* fresh = WipeReallocMem(nullptr, 8, manager);
  EXPECT_TRUE(HasValidWipeHeader(fresh));
  WipeFreeMem(fresh, manager);
  heap_.fail = true;
  EXPECT_EQ(WipeGetMem(8, manager), nullptr);
  EXPECT_EQ(WipeGetMem(SIZE_MAX - 4, manager), nullptr);
}

}  // namespace
}  // namespace pelorin
