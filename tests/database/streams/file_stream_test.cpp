// The file stream's blocks read ahead: what the reader gets, where the file stands for a
// seek, a write or the file's next user, and a file that grows behind an end already seen.
#include "database/streams/file_stream.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/folder_test.h"

namespace pelorin {
namespace {

class FileStreamTest : public testing::FolderTest {
 protected:
  void SetUp() override {
    FolderTest::SetUp();
    path_ = root_ + "/data.bin";
    // More than three blocks, and no block boundary on a round number.
    content_.resize(3 * TFileStream::kReadBuffer + 1234);
    for (size_t i = 0; i < content_.size(); ++i) {
      content_[i] = static_cast<char>(i * 7 + i / 251);
    }
    std::ofstream(path_, std::ios::binary) << content_;
  }
  SharedFile OpenFile(FileAccess access = FileAccess::Read) {
    return SharedFile::Open(path_, access, FileShare::DenyNone);
  }
  static std::string ReadSome(TStream& s, size_t count) {
    std::string out(count, '\0');
    out.resize(s.Read(out.data(), count));
    return out;
  }

  std::string path_, content_;
};

TEST_F(FileStreamTest, SmallAndLargeReadsDeliverTheFileInOrder) {
  TFileStream s(OpenFile());
  std::string got;
  // Small pieces across block boundaries, then one read larger than a block, then the rest.
  while (got.size() < TFileStream::kReadBuffer + 100) got += ReadSome(s, 37);
  got += ReadSome(s, TFileStream::kReadBuffer + 5);
  EXPECT_EQ(s.Position(), static_cast<int64_t>(got.size()));
  got += ReadSome(s, content_.size());
  EXPECT_EQ(got, content_);
  EXPECT_EQ(ReadSome(s, 10), "");
  EXPECT_EQ(s.Size(), static_cast<int64_t>(content_.size()));
}

TEST_F(FileStreamTest, SeeksWithinAndBeyondTheBlockReadAhead) {
  TFileStream s(OpenFile());
  EXPECT_EQ(ReadSome(s, 10), content_.substr(0, 10));
  // Back over a byte just read, and forward within the block.
  EXPECT_EQ(s.Seek(-1, TSeekOrigin::soCurrent), 9);
  EXPECT_EQ(ReadSome(s, 2), content_.substr(9, 2));
  EXPECT_EQ(s.Seek(100, TSeekOrigin::soCurrent), 111);
  EXPECT_EQ(ReadSome(s, 3), content_.substr(111, 3));
  // Past the block, from every origin.
  const int64_t far = 2 * TFileStream::kReadBuffer + 17;
  EXPECT_EQ(s.Seek(far - s.Position(), TSeekOrigin::soCurrent), far);
  EXPECT_EQ(ReadSome(s, 4), content_.substr(static_cast<size_t>(far), 4));
  EXPECT_EQ(s.Seek(-10, TSeekOrigin::soEnd), static_cast<int64_t>(content_.size()) - 10);
  EXPECT_EQ(ReadSome(s, 20), content_.substr(content_.size() - 10));
  s.SetPosition(5);
  EXPECT_EQ(ReadSome(s, 5), content_.substr(5, 5));
  // Back before the block's start.
  s.SetPosition(TFileStream::kReadBuffer + 3);
  EXPECT_EQ(ReadSome(s, 1), content_.substr(TFileStream::kReadBuffer + 3, 1));
  EXPECT_EQ(s.Seek(-8, TSeekOrigin::soCurrent), static_cast<int64_t>(TFileStream::kReadBuffer) - 4);
  EXPECT_EQ(ReadSome(s, 8), content_.substr(TFileStream::kReadBuffer - 4, 8));
  EXPECT_THROW(s.Seek(-1, TSeekOrigin::soBeginning), EStreamError);
}

TEST_F(FileStreamTest, TheFileGoesOnWhereTheStreamStopped) {
  SharedFile file = OpenFile(FileAccess::ReadWrite);
  {
    TFileStream s(file);
    EXPECT_EQ(ReadSome(s, 10), content_.substr(0, 10));
  }
  // A borrowed file's next user, a stream or the file itself, reads on from there.
  {
    TFileStream s(file);
    EXPECT_EQ(ReadSome(s, 5), content_.substr(10, 5));
  }
  char byte = 0;
  ASSERT_EQ(file.Read(&byte, 1), 1u);
  EXPECT_EQ(byte, content_[15]);
  // A write after reads lands where the reader stands, and a read after it goes on behind it.
  {
    TFileStream s(file);
    EXPECT_EQ(ReadSome(s, 4), content_.substr(16, 4));
    s.WriteBuffer("XY", 2);
    EXPECT_EQ(s.Position(), 22);
    EXPECT_EQ(ReadSome(s, 3), content_.substr(22, 3));
  }
  std::string expected = content_;
  expected.replace(20, 2, "XY");
  EXPECT_EQ(ReadFile(path_), expected);
}

TEST_F(FileStreamTest, ReadsWhatIsAppendedAfterTheEndWasSeen) {
  TFileStream s(OpenFile());
  EXPECT_EQ(ReadSome(s, content_.size() + 10), content_);
  std::ofstream(path_, std::ios::binary | std::ios::app) << "tail";
  EXPECT_EQ(ReadSome(s, 10), "tail");
}

}  // namespace
}  // namespace pelorin
