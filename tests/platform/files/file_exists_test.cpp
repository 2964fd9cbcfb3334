#include "platform/files/file_exists.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "support/folder_test.h"

namespace pelorin {
namespace {

class FileExistsTest : public testing::FolderTest {};

TEST_F(FileExistsTest, OnlyWhatIsNoFolderCounts) {
  const std::string file = root_ + "/a.dat";
  std::ofstream(file) << "x";
  const std::string folder = root_ + "/sub";
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  ASSERT_EQ(::symlink(file.c_str(), (root_ + "/to-file").c_str()), 0);
  ASSERT_EQ(::symlink(folder.c_str(), (root_ + "/to-folder").c_str()), 0);
  ASSERT_EQ(::symlink((root_ + "/gone").c_str(), (root_ + "/dangling").c_str()), 0);
  struct Case {
    std::string path;
    bool exists;
  };
  const Case cases[] = {
      {file, true},
      {root_ + "/to-file", true},
      {folder, false},
      {root_ + "/to-folder", false},
      {root_ + "/dangling", false},
      {root_ + "/missing.dat", false},
      {file + "/below-a-file", false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pelorin::FileExists(c.path), c.exists) << c.path;
  }
}

}  // namespace
}  // namespace pelorin
