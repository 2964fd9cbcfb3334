// Protecting many values at once: a batch gives each value the protected form it gets on its
// own, unprotects back, and leaves empty values (and the key) alone.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "crypto/cpu_features.h"
#include "database/streams/protected_string.h"

namespace pelorin {
namespace {

std::vector<std::string> SampleValues() {
  std::vector<std::string> values = {"user",
                                     "",
                                     "pässwört",
                                     std::string("\0\x01\xFF", 3),
                                     "https://example.org/login",
                                     std::string(300, 'n'),
                                     "x"};
  for (int i = 0; i < 20; ++i) values.push_back("value " + std::to_string(i * 7919));
  values.push_back("user");  // the same text as the first
  return values;
}

std::vector<MemPiece> PiecesOf(std::vector<std::string>& values) {
  std::vector<MemPiece> pieces;
  for (std::string& v : values) pieces.push_back({v.data(), v.size()});
  return pieces;
}

TEST(ProtectedStringBatch, EachValueGetsItsOwnProtectedFormAndComesBack) {
  for (bool portable : {false, true}) {
    SCOPED_TRACE(portable ? "portable AES" : "AES instructions where present");
    const bool previous = PortableCryptoForced();
    ForcePortableCrypto(portable);
    FreeMemoryKeyCipher();  // the key takes the code path chosen now

    const std::vector<std::string> clear = SampleValues();
    std::vector<std::string> batch = clear;
    const std::vector<MemPiece> pieces = PiecesOf(batch);
    MemEncryptMany(pieces);
    for (size_t i = 0; i < clear.size(); ++i) {
      EXPECT_EQ(batch[i], ProtectString(clear[i])) << "value " << i;
      EXPECT_EQ(batch[i].empty(), clear[i].empty());
    }
    EXPECT_EQ(batch.front(), batch.back()) << "equal values, equal protected forms";

    // Values protected one by one unprotect in a batch, and the other way round.
    std::vector<std::string> single = clear;
    for (std::string& v : single) MemEncrypt(v.data(), static_cast<int32_t>(v.size()));
    EXPECT_EQ(single, batch);
    MemDecryptMany(PiecesOf(single));
    EXPECT_EQ(single, clear);
    for (std::string& v : batch) {
      v = std::string(UnprotectString(v).view());
    }
    EXPECT_EQ(batch, clear);
    ForcePortableCrypto(previous);
  }
}

// Large batches are split across threads: every value, wherever the split falls, must still get
// exactly its own protected form. Shapes: many small values, one huge value among small ones
// (a run of one piece), and a few huge values (fewer pieces than threads would like).
TEST(ProtectedStringBatch, LargeBatchesMatchValueByValue) {
  // Each shape holds more bytes than a batch that runs on the calling thread alone.
  constexpr size_t kLarge = kMemParallelBatchBytes + kMemParallelBatchBytes / 4;
  std::vector<std::vector<std::string>> shapes(3);
  size_t bytes = 0;
  for (int i = 0; bytes < kLarge; ++i) {
    shapes[0].push_back(std::string(static_cast<size_t>(i % 150), static_cast<char>('a' + i % 26)) +
                        std::to_string(i));
    bytes += shapes[0].back().size();
  }
  shapes[1] = {"a", std::string(kLarge, 'h'), "", "b", "c"};
  shapes[2] = {std::string(kLarge / 2, 'x'), std::string(kLarge / 2 + 1000, 'y')};
  for (bool portable : {false, true}) {
    SCOPED_TRACE(portable ? "portable AES" : "AES instructions where present");
    const bool previous = PortableCryptoForced();
    ForcePortableCrypto(portable);
    FreeMemoryKeyCipher();
    for (size_t s = 0; s < shapes.size(); ++s) {
      SCOPED_TRACE("shape " + std::to_string(s));
      const std::vector<std::string>& clear = shapes[s];
      std::vector<std::string> batch = clear;
      MemEncryptMany(PiecesOf(batch));
      size_t wrong = 0;
      for (size_t i = 0; i < clear.size(); ++i) {
        if (batch[i] != ProtectString(clear[i])) ++wrong;
      }
      EXPECT_EQ(wrong, 0u);
      MemDecryptMany(PiecesOf(batch));
      EXPECT_TRUE(batch == clear);
    }
    ForcePortableCrypto(previous);
  }
}

TEST(ProtectedStringBatch, EmptyBatchesKeyNothing) {
  FreeMemoryKeyCipher();
  MemEncryptMany({});
  std::string empty;
  const MemPiece emptyPieces[] = {{empty.data(), 0}, {nullptr, 0}};
  MemEncryptMany(emptyPieces);
  MemDecryptMany(emptyPieces);
  EXPECT_FALSE(MemoryKeyCipherExists());

  // A first batch decryption makes the key, like a first MemDecrypt.
  std::string value = "abc";
  const MemPiece one[] = {{value.data(), value.size()}};
  MemDecryptMany(one);
  EXPECT_TRUE(MemoryKeyCipherExists());
  MemEncryptMany(one);
  EXPECT_EQ(value, "abc");
}

// The read calls the process has made so far (/proc/self/io).
long ReadCalls() {
  std::ifstream io("/proc/self/io");
  std::string key;
  long value = 0;
  while (io >> key >> value) {
    if (key == "syscr:") return value;
  }
  return -1;
}

TEST(ProtectedStringBatch, BatchesReadNothingFromTheSystem) {
  // A save protects one batch per record: asking the system for its processors on each batch
  // (a read of a file under /sys every time) cost half of a large save.
  std::vector<std::string> values = SampleValues();
  const std::vector<MemPiece> pieces = PiecesOf(values);
  MemEncryptMany(pieces);
  const long before = ReadCalls();
  ASSERT_GE(before, 0);
  for (int i = 0; i < 500; ++i) {
    MemDecryptMany(pieces);
    MemEncryptMany(pieces);
  }
  EXPECT_LT(ReadCalls() - before, 20);
}

}  // namespace
}  // namespace pelorin
