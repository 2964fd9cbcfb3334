// Writing pieces one after the other with as few calls as the system allows.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/checked_io.h"
#include "platform/system/system_error.h"
#include "support/folder_test.h"

namespace pelorin {
namespace {

// Writes lists of pieces through WriteAllGathered to real files in the test's folder, then
// compares the bytes read back with a plain concatenation, or checks the error thrown when the
// descriptor cannot be written.
class GatheredWriteTest : public testing::FolderTest {};

TEST_F(GatheredWriteTest, ThePiecesFollowEachOtherInTheFile) {
  // More pieces than one call takes, with empty ones among them and at either end.
  std::vector<std::string> many;
  for (int i = 0; i < 2 * IOV_MAX + 7; ++i) {
    // The number makes pieces differ, so a lost, repeated or swapped one shows: 7 gives "7" and
    // seven x, 301 gives "301x", 300 gives nothing.
    many.push_back(i % 5 == 0 ? std::string() : std::to_string(i) + std::string(i % 300, 'x'));
  }
  const std::vector<std::vector<std::string>> cases = {
      {}, {"", ""}, {"one"}, {"", "a", "", "bc", ""}, {std::string(300000, 'z'), "end"}, many};
  for (size_t c = 0; c < cases.size(); ++c) {
    SCOPED_TRACE(c);
    const std::string path = root_ + "/out" + std::to_string(c);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    // The views only point into cases[c], which must stay unchanged until the write returns.
    const std::vector<std::string_view> pieces(cases[c].begin(), cases[c].end());
    WriteAllGathered(fd, pieces, path);
    ASSERT_EQ(::close(fd), 0);
    std::string whole;
    for (const std::string& piece : cases[c]) whole += piece;
    EXPECT_EQ(ReadFile(path), whole);
  }
}

TEST_F(GatheredWriteTest, AFailedWriteNamesTheFile) {
  const std::string path = root_ + "/read-only";
  // The mode 0600 would permit writing; the read-only descriptor is what makes the write fail with
  // EBADF, even for root.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  const std::vector<std::string_view> pieces = {"a", "b"};
  try {
    WriteAllGathered(fd, pieces, path);
    ADD_FAILURE() << "written";
  } catch (const SystemError& error) {
    EXPECT_EQ(error.ErrorNumber(), EBADF);
    EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
  }
  ::close(fd);
}

}  // namespace
}  // namespace pelorin
