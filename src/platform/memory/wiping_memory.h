#pragma once

#include <cstddef>
#include <cstdint>

namespace pelorin {

// The wiping memory manager: a thin layer over an underlying allocator (the "previous
// manager") that records each block's size in a header before the address it hands out,
// overwrites a block completely (0x55) before giving it back, zeroes the tail cut off when a
// block shrinks, and, when a block grows into a new place, wipes the old copy after copying it.
//
// The global operator new/delete replacement (object library pelorin_wiping_memory) uses these
// functions over malloc/free; tests call them directly over an allocator they own, so nothing
// has to replace operator new process-wide to check them.
struct PreviousMemoryManager {
  void* (*get)(size_t size);
  void (*free)(void* block);
  void* (*realloc)(void* block, size_t size);
};

// 16 bytes keep the 16-byte alignment of what the underlying allocator returns.
inline constexpr size_t kWipeHeaderSize = 16;
// Fixed mask of the header's check word.
inline constexpr uint64_t kWipeHeaderMask = 0xA5C3E1F00F1E3C5AULL;
inline constexpr uint8_t kFreedFill = 0x55;

// Header layout, directly before the address handed out:
//   offset 0: u64 check word = size XOR kWipeHeaderMask
//   offset 8: u64 size the caller asked for
struct WipeHeader {
  uint64_t check;
  uint64_t size;
};
static_assert(sizeof(WipeHeader) == kWipeHeaderSize);

// Size + 16 bytes from the previous manager; returns the address after the header, nullptr when
// the previous manager fails (or the size overflows).
void* WipeGetMem(size_t size, const PreviousMemoryManager& previous);
// nullptr: nothing. A block with a valid header: the whole underlying block (header and data)
// is filled with 0x55 and released. A block without one (`foreign_blocks` only: a block the
// previous manager handed out directly) is released unchanged. Returns 0.
int WipeFreeMem(void* p, const PreviousMemoryManager& previous, bool foreign_blocks = false);
// Shrinking: the cut-off bytes are set to 0, then the block is reallocated in place of the
// previous manager and the header rewritten. Growing: a new block is taken, the data copied,
// the old block wiped and released. nullptr when the previous manager fails (the old block then
// stays valid and unchanged). With `foreign_blocks`, a block without a valid header (and
// nullptr) is reallocated by the previous manager unchanged, without header and wiping.
void* WipeReallocMem(void* p, size_t new_size, const PreviousMemoryManager& previous,
                     bool foreign_blocks = false);

// Gives the memory that freed blocks leave in the underlying allocator's pools back to the system
// (they were wiped when freed), for after work that freed much at once: a long-running program
// keeps its resident size to what it holds.
void ReturnFreedMemory() noexcept;

// Whether the 16 bytes before `p` are a valid header. Reads memory before `p`: only for blocks
// known to come from WipeGetMem or from memory the caller owns.
bool HasValidWipeHeader(const void* p);
// Size recorded in a valid header.
size_t WipeBlockSize(const void* p);

}  // namespace pelorin
