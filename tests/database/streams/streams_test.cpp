// The building blocks under the container: the wiped memory stream, the zlib streams, the
// cipher stage and the block buffer, stream copying and the progress stream.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "crypto/rijndael.h"
#include "crypto/sha256.h"
#include "database/streams/cipher_buffer_stream.h"
#include "database/streams/cipher_stream.h"
#include "database/streams/progress.h"
#include "database/streams/std_memory_stream.h"
#include "database/streams/stream_copy.h"
#include "database/streams/zlib_streams.h"
#include "database/support/container_helpers.h"

namespace pelorin {
namespace {

using testing::Bytes;
using testing::Load;
using testing::U32;

// The term i / 251 breaks the 256-byte cycle that i * 7 alone would have: byte 0 is 0, while byte
// 256 is 1792 + 1, stored as 1. A piece that lands at the wrong offset therefore shows up in a
// comparison.
std::string Pattern(size_t size) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>(i * 7 + i / 251);
  return s;
}

// A stream over a memory stream that records the size of every write and can refuse to move.
class RecordingStream : public TStream {
 public:
  explicit RecordingStream(TStream& inner) : inner_(inner) {}
  size_t Read(void* b, size_t n) override { return inner_.Read(b, n); }
  size_t Write(const void* b, size_t n) override {
    // Recorded before the call below, so a write that throws further down is still in the list.
    writes.push_back(n);
    return inner_.Write(b, n);
  }
  int64_t Seek(int64_t o, TSeekOrigin origin) override {
    // A seek by 0 from the current position just asks where the stream stands, so it does not
    // count as a move.
    if (!(o == 0 && origin == TSeekOrigin::soCurrent)) ++moves;
    return inner_.Seek(o, origin);
  }
  std::vector<size_t> writes;
  int moves = 0;

 private:
  TStream& inner_;
};

// ---------------------------------------------------------------------------------------------

TEST(StdMemoryStream, GrowsInSteps_KeepsZeroGapsAndWipesWhatItCuts) {
  TStdMemoryStream s;
  s.WriteBuffer("abc", 3);
  EXPECT_EQ(s.Capacity(), 8192u);
  // The position may lie beyond the end. The write that follows makes the size 10001, and the 9997
  // bytes from 3 to 9999 that nobody wrote have to read as zeros.
  s.SetPosition(10000);
  s.WriteBuffer("z", 1);
  EXPECT_EQ(s.Size(), 10001);
  EXPECT_EQ(s.Capacity() % 8192, 0u);
  EXPECT_EQ(Bytes(s).substr(3, 9997), std::string(9997, '\0'));
  // A shrink wipes the cut bytes; growing again shows zeros, not the old content.
  s.SetSize(2);
  // The position stood at 10001 and is pulled back to the new end.
  EXPECT_EQ(s.Position(), 2);
  s.SetSize(5);
  EXPECT_EQ(Bytes(s), std::string("ab\0\0\0", 5));
  // With 5 bytes in the stream, 6 back from the end would be position -1.
  EXPECT_THROW(s.Seek(-6, TSeekOrigin::soEnd), EStreamError);
  char buffer[8];
  s.SetPosition(3);
  // From position 3 of 5 there are two bytes left; a plain Read answers with a short count, where
  // ReadExact would throw.
  EXPECT_EQ(s.Read(buffer, 8), 2u);
  s.Clear();
  EXPECT_EQ(s.Size(), 0);
  EXPECT_EQ(s.Capacity(), 0u);
}

TEST(StdMemoryStream, ExtendAndWipeBehindReads) {
  TStdMemoryStream s;
  const std::string data = Pattern(200000);
  // Extend hands out the new bytes to be filled in place and leaves the position alone, so the
  // reads below start at 0 without a seek.
  std::memcpy(s.Extend(data.size()), data.data(), data.size());
  EXPECT_EQ(s.Size(), 200000);
  EXPECT_EQ(s.Position(), 0);
  s.SetWipeBehindReads(true);
  std::string got(150000, '\0');
  s.ReadExact(got.data(), got.size());
  EXPECT_EQ(got, data.substr(0, 150000));
  // What was read lies wiped behind the position, in whole pieces of 65536 bytes.
  EXPECT_EQ(Bytes(s).substr(0, 131072), std::string(131072, '\0'));
  // 150000 bytes were read, but just two whole pieces fit in that. The 18928 bytes from 131072 up
  // to the position are still unwiped, which is why this comparison starts before the position.
  EXPECT_EQ(Bytes(s).substr(131072), data.substr(131072));
  // Writing there again is kept track of, and the rest still reads.
  s.SetPosition(10);
  s.WriteBuffer("again", 5);
  s.SetPosition(150000);
  std::string rest(50000, '\0');
  s.ReadExact(rest.data(), rest.size());
  EXPECT_EQ(rest, data.substr(150000));
  // The position is at 200000, the end, so even a single exact byte is an error.
  EXPECT_THROW(s.ReadExact(rest.data(), 1), EReadError);
}

// A stream of kind kKeepForThread leaves its block for the next one: wiped, empty, and only to
// one stream at a time; a large block is not kept.
TEST(StdMemoryStream, AKeptBlockComesToTheNextStreamEmptyAndWiped) {
  const std::string data = Pattern(5000);
  const uint8_t* block = nullptr;
  {
    TStdMemoryStream first(TMemoryReuse::kKeepForThread);
    first.Clear();  // whatever an earlier stream of this thread left
    first.WriteBuffer(data.data(), data.size());
    // Kept as an address to compare with. The block belongs to the stream, so it must not be read
    // through this pointer after the scope ends.
    block = first.Memory();
  }
  {
    TStdMemoryStream second(TMemoryReuse::kKeepForThread);
    EXPECT_EQ(second.Memory(), block);
    EXPECT_EQ(second.Capacity(), 8192u);
    EXPECT_EQ(second.Size(), 0);
    char c = 0;
    EXPECT_EQ(second.Read(&c, 1), 0u);
    // Nothing of the stream before shows through.
    const uint8_t* grown = second.Extend(data.size());
    // These 5000 bytes lie where the first stream had its data, within the same 8192-byte block,
    // so a missed wipe would show the old pattern here.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(grown), data.size()),
              std::string(data.size(), '\0'));
    // The thread's kept block is in use by second, so this stream has to start with none.
    TStdMemoryStream meanwhile(TMemoryReuse::kKeepForThread);
    EXPECT_EQ(meanwhile.Capacity(), 0u);
    // One byte over the limit makes the block too large to keep. At the end of the scope meanwhile
    // goes first, with no block to leave, then second drops its own, and the stream after finds
    // nothing.
    second.SetSize(TStdMemoryStream::kMaxKeptCapacity + 1);
  }
  TStdMemoryStream after(TMemoryReuse::kKeepForThread);
  EXPECT_EQ(after.Capacity(), 0u);
}

TEST(StdMemoryStream, AnImpossibleGrowthRaisesTheStreamError) {
  TStdMemoryStream s;
  // Caught by hand rather than with EXPECT_THROW because the text is checked too; ADD_FAILURE is
  // reached when nothing is thrown.
  try {
    s.SetSize(SIZE_MAX / 2 + 1);
    ADD_FAILURE();
  } catch (const EStreamError& e) {
    EXPECT_STREQ(e.what(), "Out of memory while expanding memory stream");
  }
}

// ---------------------------------------------------------------------------------------------

TEST(ZlibStreams, RoundTripMatchesZlibAndLeavesTheSourceBehindTheStream) {
  const std::string data = Pattern(300000);
  TStdMemoryStream packed;
  {
    TZCompressionStream z(packed);
    // The data goes in as 73 writes of 4096 bytes and one of 992. The result must still equal what
    // compress2 makes of it in a single call, so the write sizes may not influence the output.
    for (size_t at = 0; at < data.size(); at += 4096) {
      z.WriteBuffer(data.data() + at, std::min<size_t>(4096, data.size() - at));
    }
    // Finish ends the zlib stream and brings out what deflate still holds; without it the packed
    // bytes would lack their end.
    z.Finish();
  }
  // compressBound gives the worst case for the buffer. compress2 then overwrites size with the
  // real length, to which the string is cut below.
  uLongf size = compressBound(data.size());
  std::string expected(size, '\0');
  ASSERT_EQ(
      compress2(reinterpret_cast<Bytef*>(expected.data()), &size,
                reinterpret_cast<const Bytef*>(data.data()), data.size(), Z_DEFAULT_COMPRESSION),
      Z_OK);
  expected.resize(size);
  EXPECT_EQ(Bytes(packed), expected);

  TStdMemoryStream source;
  Load(source, expected + "TRAILER");
  RecordingStream watched(source);
  TZDecompressionStream unz(watched);
  // Ten bytes more than the data, so that output running on past the end of the zlib stream would
  // change the count.
  std::string out(data.size() + 10, '\0');
  EXPECT_EQ(unz.Read(out.data(), out.size()), data.size());
  out.resize(data.size());
  EXPECT_EQ(out, data);
  EXPECT_TRUE(unz.AtEnd());
  EXPECT_FALSE(unz.Truncated());
  // The 7 bytes of TRAILER were fetched along with the compressed data. The decompressor reports
  // them as unused and does not seek the source back, as the count of moves below confirms.
  EXPECT_EQ(unz.UnusedInput(), 7u);
  EXPECT_EQ(watched.moves, 0);
}

TEST(ZlibStreams, FailuresCarryZlibsTextsAndTruncationIsFlagged) {
  struct Case {
    // The inputs are built with explicit lengths because a zero byte would end a plain literal. In
    // the dictionary case 0x78BB is a multiple of 31, so the header check passes, and its bit 0x20
    // asks for a preset dictionary.
    std::string input;
    const char* message;  // nullptr: no exception, but truncated
  } cases[] = {
      {std::string("\x78\x9C\xFF\xFF", 4), "data error"},  // invalid block type
      {std::string(10, '\0'), "data error"},               // incorrect header check
      {std::string("\x78\xBB\x00\x00\x00\x01\x00", 7), "need dictionary"},
      {std::string("\x78\x9C", 2), nullptr},
  };
  for (const Case& c : cases) {
    TStdMemoryStream source;
    Load(source, c.input);
    TZDecompressionStream unz(source);
    char out[16];
    if (c.message) {
      try {
        unz.Read(out, sizeof(out));
        ADD_FAILURE() << c.message;
      } catch (const EDecompressionError& e) {
        EXPECT_STREQ(e.what(), c.message);
      }
    } else {
      // A bare two-byte header is valid so far but the source ends there. That gives zero bytes
      // and the flag, not an exception, so a caller has to ask Truncated itself.
      EXPECT_EQ(unz.Read(out, sizeof(out)), 0u);
      EXPECT_TRUE(unz.Truncated());
    }
  }
}

// The Adler-32 at the end of a zlib stream is checked against the data wherever the source's
// reads split the stream, a read ending inside the check value included: any flipped byte of
// it fails as zlib's data error, an intact one reads back.
TEST(ZlibStreams, TheCheckValueIsComparedWhereverTheReadsSplitIt) {
  // Gives at most `piece` bytes per read.
  class PieceStream final : public TStream {
   public:
    PieceStream(TStream& inner, size_t piece) : inner_(inner), piece_(piece) {}
    // A short read here does not mean the end of the source; the decompressor has to keep asking
    // until a read gives nothing or the zlib stream is complete.
    size_t Read(void* b, size_t n) override { return inner_.Read(b, std::min(n, piece_)); }
    size_t Write(const void*, size_t) override { return 0; }
    int64_t Seek(int64_t, TSeekOrigin) override { return 0; }

   private:
    TStream& inner_;
    size_t piece_;
  };
  const std::string data = Pattern(100000);
  TStdMemoryStream packedStream;
  {
    TZCompressionStream z(packedStream);
    z.WriteBuffer(data.data(), data.size());
    z.Finish();
  }
  const std::string packed = Bytes(packedStream);
  // One byte per read splits the check value at every place. A read of packed.size() - 2 bytes, if
  // asked for in one go, ends after two of its four bytes, and 1 << 20 lets the whole input
  // through at once.
  for (const size_t piece :
       {size_t{1}, size_t{3}, size_t{4093}, packed.size() - 2, size_t{1} << 20}) {
    // The value -1 leaves the input intact; 0 to 3 pick one of the last four bytes, which hold the
    // Adler-32.
    for (int flipped = -1; flipped < 4; ++flipped) {
      SCOPED_TRACE(::testing::Message() << "piece " << piece << " flipped " << flipped);
      std::string input = packed;
      if (flipped >= 0) input[input.size() - 4 + static_cast<size_t>(flipped)] ^= 0x10;
      TStdMemoryStream source;
      Load(source, input + "NEXT");
      PieceStream pieces(source, piece);
      // The state is kept across all 25 combinations, so an intact stream also runs after ones
      // that failed on their check value.
      TZDecompressionStream unz(pieces, 0, TZStateReuse::kKeepForThread);
      std::string out(data.size() + 10, '\0');
      if (flipped >= 0) {
        try {
          unz.Read(out.data(), out.size());
          ADD_FAILURE() << "a wrong check value was taken";
        } catch (const EDecompressionError& e) {
          EXPECT_STREQ(e.what(), "data error");
        }
        continue;
      }
      EXPECT_EQ(unz.Read(out.data(), out.size()), data.size());
      out.resize(data.size());
      EXPECT_EQ(out, data);
      EXPECT_TRUE(unz.AtEnd());
    }
  }
}

// Streams that keep their zlib state for the next one on the thread: each starts afresh, after
// one with a smaller input buffer, one left half-read and one that failed.
TEST(ZlibStreams, AKeptStateStartsEveryStreamAfresh) {
  auto pack = [](const std::string& data) {
    TStdMemoryStream packed;
    TZCompressionStream z(packed);
    z.WriteBuffer(data.data(), data.size());
    z.Finish();
    // The compressor is still alive when the bytes are copied, so Finish alone must have brought
    // everything into packed.
    return Bytes(packed);
  };
  struct Step {
    std::string input;
    size_t sizeHint;
    std::string expected;  // read to its end; empty: the read fails
    size_t readOnly;       // read only so many bytes and leave it (0: all)
  };
  const std::string large = Pattern(300000);
  const std::string small = "the name of a database";
  // The order matters, since each step inherits the state the one before left: a 64-byte hint,
  // then a large stream left after 70000 of 300000 bytes, then a failure, then two streams that
  // must read completely.
  const Step steps[] = {
      {pack(small) + "TAIL", 64, small, 0},
      {pack(large), 0, large, 70000},
      {std::string("\x78\x9C\xFF\xFF", 4), 4, "", 0},
      {pack(large), 0, large, 0},
      {pack(small), 0, small, 0},
  };

  for (const Step& step : steps) {
    SCOPED_TRACE(step.input.size());
    TStdMemoryStream source;
    Load(source, step.input);
    TZDecompressionStream unz(source, step.sizeHint, TZStateReuse::kKeepForThread);
    std::string out(step.expected.size() + 10, '\0');
    if (step.expected.empty()) {
      EXPECT_THROW(unz.Read(out.data(), out.size()), EDecompressionError);
      continue;
    }
    // Leaving here destroys the stream with 230000 bytes undelivered, so its state goes back in
    // the middle of the data.
    if (step.readOnly != 0) {
      ASSERT_EQ(unz.Read(out.data(), step.readOnly), step.readOnly);
      EXPECT_EQ(out.substr(0, step.readOnly), step.expected.substr(0, step.readOnly));
      continue;
    }
    EXPECT_EQ(unz.Read(out.data(), out.size()), step.expected.size());
    out.resize(step.expected.size());
    EXPECT_EQ(out, step.expected);
    EXPECT_TRUE(unz.AtEnd());
    EXPECT_EQ(unz.TotalOut(), step.expected.size());
    // Packing the expected text again tells how much input the stream needed; the rest is unused.
    // That is 4 for the step with TAIL and 0 for the others that get here.
    EXPECT_EQ(unz.UnusedInput(), step.input.size() - pack(step.expected).size());
  }
}

// ---------------------------------------------------------------------------------------------

TEST(CipherStream, PiecesFormOneCbcChainAndReadsUndoIt) {
  const std::string data = Pattern(50000 + 5);  // ends in a partial block
  TStdMemoryStream sink;
  {
    auto cipher = std::make_unique<TDCP_rijndael>();
    cipher->InitFromString("key", TDCP_sha256::StaticClass());
    RecordingStream watched(sink);
    TCipherStream stage(watched, std::move(cipher));
    // 20000 is 1250 whole cipher blocks of 16 bytes, so the second write continues the chain on a
    // block boundary. Its 30005 bytes are 1875 blocks and 5 bytes, and a partial block may come
    // just at the end.
    stage.WriteBuffer(data.data(), 20000);
    stage.WriteBuffer(data.data() + 20000, 30005);
    for (size_t n : watched.writes) EXPECT_LE(n, TCipherStream::kPieceSize);
  }
  std::string expected = data;
  TDCP_rijndael aes;
  aes.InitFromString("key", TDCP_sha256::StaticClass());
  // The reference is made in place with the bare cipher, split at the same 20000. The second call
  // carries on from the chaining value of the first, so the cipher must not be reset or set up
  // again between them.
  aes.EncryptCBC(expected.data(), expected.data(), 20000);
  aes.EncryptCBC(expected.data() + 20000, expected.data() + 20000, 30005);
  EXPECT_EQ(Bytes(sink), expected);

  sink.SetPosition(0);
  // Decryption needs a freshly set up cipher, because the chain has to start from the beginning
  // again.
  auto cipher = std::make_unique<TDCP_rijndael>();
  cipher->InitFromString("key", TDCP_sha256::StaticClass());
  TCipherStream stage(sink, std::move(cipher));
  std::string back(20000, '\0');
  stage.ReadBuffer(back.data(), back.size());
  std::string rest(40000, '\0');
  EXPECT_EQ(stage.Read(rest.data(), rest.size()), 30005u);
  rest.resize(30005);
  EXPECT_EQ(back + rest, data);
  // A place in a chain cannot simply be jumped to; the request for 100 is answered with 0.
  EXPECT_EQ(stage.Seek(100, TSeekOrigin::soBeginning), 0);
}

TEST(CipherBufferStream, EveryWriteBelowIsWholeCipherBlocksAndTheFirstIsPaddedAndMasked) {
  struct Case {
    size_t dataSize;
    // The minimum applies to the first block alone and is rounded up to 16 as well: 7 gives 16,
    // and 9000 bytes with a minimum of 8192 give 9008. In the case of 65537 bytes the second block
    // is just 16 long.
    int32_t minFirstBlock;
    std::vector<size_t> blocks;
  } cases[] = {
      {0, 8192, {8192}},
      {10, 0, {16}},
      {9000, 8192, {9008}},
      {65536, 8192, {65536}},
      {65537, 8192, {65536, 16}},
      {140000, 0, {65536, 65536, 8928}},
      {5, 7, {16}},
  };
  for (const Case& c : cases) {
    const std::string data = Pattern(c.dataSize);
    TStdMemoryStream blocks;
    TStdMemoryStream raw;
    RecordingStream watched(blocks);
    {
      TCipherBufferStream buffer(watched, raw, c.minFirstBlock);
      // Writes of 1000 bytes do not line up with blocks of 65536: the one that starts at 65000
      // must be split between two blocks.
      for (size_t at = 0; at < data.size(); at += 1000) {
        buffer.WriteBuffer(data.data() + at, std::min<size_t>(1000, data.size() - at));
      }
      // The loop makes no write for empty data, so a write of zero bytes stands in; a padded first
      // block is still expected below.
      if (data.empty()) buffer.Write("", 0);
      buffer.Flush();
      // The total counts the data handed in, without the padding.
      EXPECT_EQ(buffer.TotalBytes(), static_cast<int64_t>(c.dataSize));
    }
    EXPECT_EQ(watched.writes, c.blocks) << c.dataSize;
    // The raw stream holds these four bytes and nothing more: the padded length of the first
    // block, masked. Later blocks leave no length there.
    EXPECT_EQ(Bytes(raw),
              U32(static_cast<uint32_t>(c.blocks[0]) ^ TCipherBufferStream::kLengthMask));

    // Reading gives the data back followed by the padding.
    raw.SetPosition(0);
    blocks.SetPosition(0);
    TCipherBufferStream reader(blocks, raw, 0);
    // Room for the padding too, as the reader cannot tell it from data: 10 bytes written come back
    // as 16. The caller has to know where its data ends.
    std::string back(c.dataSize + 100000, '\0');
    const size_t got = reader.Read(back.data(), back.size());
    size_t total = 0;
    for (size_t b : c.blocks) total += b;
    EXPECT_EQ(got, total);
    EXPECT_EQ(back.substr(0, c.dataSize), data) << c.dataSize;
  }
}

TEST(CipherBufferStream, ScrambleIsSelfInverseAndChangesTheBlock) {
  std::string block = Pattern(8192);
  const std::string original = block;
  auto* p = reinterpret_cast<uint8_t*>(block.data());
  TCipherBufferStream::Scramble(p, block.size());
  // Needed beside the check below, since a function that does nothing would also undo itself.
  EXPECT_NE(block, original);
  TCipherBufferStream::Scramble(p, block.size());
  EXPECT_EQ(block, original);
}

TEST(CipherBufferStream, BadFirstBlockLengthsAreReadErrors) {
  // 65537 is one more than a full block, 0xFFFFFFFF would be -1 as a signed number, and 64 is an
  // acceptable length that the 32 bytes present cannot fill.
  for (const uint32_t length : {65537u, 0xFFFFFFFFu, 64u}) {
    TStdMemoryStream raw;
    Load(raw, U32(length ^ TCipherBufferStream::kLengthMask));
    TStdMemoryStream blocks;
    Load(blocks, std::string(32, 'b'));  // shorter than 64
    TCipherBufferStream reader(blocks, raw, 0);
    char out[8];
    EXPECT_THROW(reader.Read(out, sizeof(out)), EReadError) << length;
  }
}

// ---------------------------------------------------------------------------------------------

TEST(StreamCopy, CopiesExactlyAndFailsOnShortSources) {
  const std::string data = Pattern(200000);
  TStdMemoryStream source;
  Load(source, data);
  TStdMemoryStream dest;
  CopyStreamData(source, dest, 150001);
  EXPECT_EQ(Bytes(dest), data.substr(0, 150001));
  // Zero and negative counts copy nothing and raise nothing; they do not mean the whole source, or
  // dest would grow.
  CopyStreamData(source, dest, 0);
  CopyStreamData(source, dest, -5);
  EXPECT_EQ(dest.Size(), 150001);
  // The copies go on from the source's position, so 49999 bytes are left at 150001 and 60000
  // cannot be met.
  EXPECT_THROW(CopyStreamData(source, dest, 60000), EReadError);
}

TEST(ProgressStream, ReportsEveryTransferAndPassesSeeks) {
  TStdMemoryStream inner;
  std::vector<int32_t> counts;
  TProgressStream s(inner, [&](int32_t n) { counts.push_back(n); });
  s.WriteBuffer("hello world", 11);
  EXPECT_EQ(s.Seek(0, TSeekOrigin::soBeginning), 0);
  char buffer[20];
  EXPECT_EQ(s.Read(buffer, 20), 11u);
  EXPECT_EQ(s.Read(buffer, 20), 0u);
  // The callback gets the bytes moved, not those asked for: 11 written, 11 of 20 read, then 0 at
  // the end. The seek adds no entry.
  EXPECT_EQ(counts, (std::vector<int32_t>{11, 11, 0}));
}

}  // namespace
}  // namespace pelorin
