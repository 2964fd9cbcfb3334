// The read-only block stream over a file of known size: what a reader gets across block ends and
// seeks, the size taken at the start, and a file cut short or grown behind it.
#include "database/streams/block_read_stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "platform/files/checked_io.h"
#include "support/folder_test.h"

namespace pelorin {
namespace {

class BlockReadStreamTest : public testing::FolderTest {
 protected:
  void SetUp() override {
    FolderTest::SetUp();
    path_ = root_ + "/data.bin";
    // More than two blocks, and no block end on a round number.
    content_.resize(2 * TBlockReadStream::kBlock + 4321);
    for (size_t i = 0; i < content_.size(); ++i) {
      content_[i] = static_cast<char>(i * 13 + i / 241);
    }
    std::ofstream(path_, std::ios::binary) << content_;
    fd_ = UniqueFd(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(fd_.IsOpen());
  }
  TBlockReadStream Stream(int64_t size) { return TBlockReadStream(fd_.Get(), size, path_); }
  static std::string ReadSome(TStream& s, size_t count) {
    std::string out(count, '\0');
    out.resize(s.Read(out.data(), count));
    return out;
  }

  std::string path_, content_;
  UniqueFd fd_;
};

TEST_F(BlockReadStreamTest, ReadsAndSeeksDeliverTheFileAsItIs) {
  TBlockReadStream s = Stream(static_cast<int64_t>(content_.size()));
  EXPECT_EQ(s.Size(), static_cast<int64_t>(content_.size()));
  // Small reads across the end of the first (one-page) block and of a full block, a step back
  // inside the block, a large read past two blocks, and a read at the end.
  struct Step {
    TSeekOrigin origin;
    int64_t offset;
    size_t count;
  };
  const int64_t block = TBlockReadStream::kBlock;
  const int64_t first = TBlockReadStream::kFirstBlock;
  const Step steps[] = {
      {TSeekOrigin::soBeginning, 0, 10},
      {TSeekOrigin::soBeginning, first - 3, 7},
      {TSeekOrigin::soBeginning, block - 3, 7},
      {TSeekOrigin::soCurrent, -5, 4},
      {TSeekOrigin::soBeginning, 17, static_cast<size_t>(2 * block)},
      {TSeekOrigin::soEnd, -6, 100},
      {TSeekOrigin::soCurrent, 0, 1},
      {TSeekOrigin::soEnd, 50, 1},
  };
  for (const Step& step : steps) {
    const int64_t at = s.Seek(step.offset, step.origin);
    SCOPED_TRACE(at);
    const size_t from = static_cast<size_t>(std::min<int64_t>(at, s.Size()));
    EXPECT_EQ(ReadSome(s, step.count), content_.substr(from, step.count));
    EXPECT_EQ(s.Position(),
              at + static_cast<int64_t>(std::min(step.count, content_.size() - from)));
  }
  EXPECT_THROW(s.Seek(-1, TSeekOrigin::soBeginning), EStreamError);
  EXPECT_THROW(s.Write("x", 1), EWriteError);
}

TEST_F(BlockReadStreamTest, TheSizeIsTheOneTakenAtTheStart) {
  // A file grown since: the stream reads no further than the size it was given.
  TBlockReadStream grown = Stream(100);
  EXPECT_EQ(ReadSome(grown, 1000), content_.substr(0, 100));
  // A file cut short since: the reader gets what is there and then nothing.
  const int64_t size = static_cast<int64_t>(content_.size());
  TBlockReadStream cut = Stream(size);
  ASSERT_EQ(::truncate(path_.c_str(), 300), 0);
  std::string out(500, '\0');
  EXPECT_THROW(cut.ReadBuffer(out.data(), out.size()), EReadError);
  cut.SetPosition(0);
  EXPECT_EQ(ReadSome(cut, 500), content_.substr(0, 300));
}

// Streams read one file after another on a thread, and one while another is open: each reads
// its own file only, whatever the block it starts from held.
TEST_F(BlockReadStreamTest, EachStreamReadsOnlyItsOwnFile) {
  const std::string otherPath = root_ + "/other.bin";
  const std::string other(3000, 'o');
  std::ofstream(otherPath, std::ios::binary) << other;
  UniqueFd otherFd(::open(otherPath.c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(otherFd.IsOpen());
  const auto size = static_cast<int64_t>(content_.size());
  const int64_t block = TBlockReadStream::kBlock;
  for (int round = 0; round < 2; ++round) {
    {
      TBlockReadStream s = Stream(size);
      s.SetPosition(block + 10);
      EXPECT_EQ(ReadSome(s, 100), content_.substr(block + 10, 100));
    }
    TBlockReadStream small(otherFd.Get(), 3000, otherPath);
    EXPECT_EQ(ReadSome(small, 10), other.substr(0, 10));
    small.SetPosition(2990);
    EXPECT_EQ(ReadSome(small, 100), other.substr(2990));
    small.SetPosition(block + 10);
    EXPECT_EQ(ReadSome(small, 100), "");
    // One made while the other is open.
    TBlockReadStream big = Stream(size);
    EXPECT_EQ(ReadSome(big, 2000), content_.substr(0, 2000));
    small.SetPosition(0);
    EXPECT_EQ(ReadSome(small, 3000), other);
  }
}

}  // namespace
}  // namespace pelorin
