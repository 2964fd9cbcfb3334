#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "crypto/cfb8_lanes.h"
#include "platform/memory/key_pages.h"
#include "platform/memory/secure_buffer.h"

namespace pelorin {

// Secrets that stay in memory (database passwords, password digests, record values, change-log
// values) are kept encrypted under a key that exists only in this process: AES-128 in 8-bit
// CFB from a fixed IV, keyed once from the kernel's random generator at the first use (a first
// unprotect makes the key too). Every operation starts again from the IV, so within one run
// equal clear values give equal protected values (callers compare protected forms directly),
// every value unprotects on its own, and a protected value has the length of its clear value.
// A protected value means nothing outside this process: it is never written to a file.
//
// Code that protects or unprotects many values at once (a record laying out all its values)
// passes them together to MemEncryptMany / MemDecryptMany: the encryption of one value is a
// serial chain, and a batch runs several values side by side (a large batch on a few threads,
// which the call waits for).
//
// Used from the main thread only, but for MemEncryptManyHere (see there).

// One value of a batch, transformed in place: `data` points at `size` bytes.
using MemPiece = Cfb8Piece;

// Encrypt / decrypt `size` bytes in place; nothing happens for a size of 0 or less.
void MemEncrypt(void* buffer, int32_t size);
void MemDecrypt(void* buffer, int32_t size);
// The most pieces a caller gathers into one batch while it protects many values (a database's
// records or change log as they are read): a batch starts its threads and waits for them, so a
// large database is protected in a few batches, not in dozens of short ones; the pieces of a
// full batch take 4 MiB.
inline constexpr size_t kMemBatchPieces = size_t{1} << 18;
// A batch of more bytes than this is split across a few threads; below it, starting the threads
// would cost more than they save (a megabyte takes about a millisecond on one thread, and a
// busy machine may take longer than that to run a thread just started).
inline constexpr size_t kMemParallelBatchBytes = size_t{1} << 20;
// The same as MemEncrypt / MemDecrypt of each piece; empty pieces are skipped, and a batch of
// empty pieces keys nothing. Pieces must not overlap.
void MemEncryptMany(std::span<const MemPiece> pieces);
void MemDecryptMany(std::span<const MemPiece> pieces);
// MemEncryptMany all on the calling thread, whatever the size of the batch. Worker threads of
// the main thread may call it while the key exists: MakeMemoryKey (main thread) makes it, if it
// does not exist yet, before they are given any work; it must not be freed while they run.
void MemEncryptManyHere(std::span<const MemPiece> pieces);
void MakeMemoryKey();

// A protected copy of s; empty stays empty (and keys nothing).
std::string ProtectString(std::string_view s);
// The clear value of a protected string, in a buffer that is wiped when released.
SecureBuffer UnprotectString(std::string_view s);

// Whether the in-memory key exists (it is made by the first protect operation).
bool MemoryKeyCipherExists();
// The pages that hold the in-memory key (left out of core dumps, locked where the limit
// allows), or null before the key is made.
const KeyPages* MemoryKeyPages();
// Wipes and forgets the in-memory key; the next protect operation makes a new one. Values
// protected before cannot be unprotected afterwards.
void FreeMemoryKeyCipher();

}  // namespace pelorin
