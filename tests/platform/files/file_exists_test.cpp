/*
 * Runs the path checks over one small tree of entries to pin down where they differ: whether a
 * link is followed, whether a folder counts and what a failed lookup means. The fixture builds the
 * tree before each test, and a table then pairs each path with the answers expected for it.
 */
#include "platform/files/file_exists.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "platform/files/path_exists.h"
#include "support/folder_test.h"

namespace pelorin {
namespace {

// A file, a folder, a link to each and a link that leads nowhere.
class FileExistsTest : public testing::FolderTest {
 protected:
  // The base set-up goes first, since everything here is created under root_.
  void SetUp() override {
    testing::FolderTest::SetUp();
    file_ = root_ + "/a.dat";
    folder_ = root_ + "/sub";
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // check looks at it.
    std::ofstream(file_) << "x";
    ASSERT_EQ(::mkdir(folder_.c_str(), 0700), 0);
    ASSERT_EQ(::symlink(file_.c_str(), (root_ + "/to-file").c_str()), 0);
    ASSERT_EQ(::symlink(folder_.c_str(), (root_ + "/to-folder").c_str()), 0);
    // symlink does not look at its target, so this succeeds although "gone" is never created.
    ASSERT_EQ(::symlink((root_ + "/gone").c_str(), (root_ + "/dangling").c_str()), 0);
  }

  std::string file_, folder_;
};

TEST_F(FileExistsTest, OnlyWhatIsNoFolderCounts) {
  struct Case {
    std::string path;
    bool exists;
  };
  // A link is judged by what it leads to: to-file counts, to-folder does not, and dangling leads
  // to nothing.
  const Case cases[] = {
      {file_, true},
      {root_ + "/to-file", true},
      {folder_, false},
      {root_ + "/to-folder", false},
      {root_ + "/dangling", false},
      {root_ + "/missing.dat", false},
      {file_ + "/below-a-file", false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pelorin::FileExists(c.path), c.exists) << c.path;
  }
}

TEST_F(FileExistsTest, EachPathCheckSeesWhatStandsThere) {
  struct Case {
    std::string path;
    bool follow;                 // PathExists, Links::Follow
    bool no_follow;              // PathExists, Links::DoNotFollow
    bool no_follow_any_failure;  // ... with LookupFailure::CountsAsPresent
    bool folder;                 // FolderExists
    bool regular;                // IsRegularFile
  };
  // The dangling link tells the two link modes apart: following it finds nothing, while the link
  // itself is there. An empty path fails with ENOENT, the ordinary "no such entry", so it stays
  // absent even when other failures count as present.
  const Case cases[] = {
      {file_, true, true, true, false, true},
      {folder_, true, true, true, true, false},
      {root_ + "/to-file", true, true, true, false, true},
      {root_ + "/to-folder", true, true, true, true, false},
      {root_ + "/dangling", false, true, true, false, false},
      {root_ + "/missing.dat", false, false, false, false, false},
      // A file where a folder should be is a failed look (ENOTDIR), not "no such entry".
      {file_ + "/below-a-file", false, false, true, false, false},
      {"", false, false, false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PathExists(c.path, Links::Follow), c.follow) << c.path;
    EXPECT_EQ(PathExists(c.path, Links::DoNotFollow), c.no_follow) << c.path;
    EXPECT_EQ(PathExists(c.path, Links::DoNotFollow, LookupFailure::CountsAsPresent),
              c.no_follow_any_failure)
        << c.path;
    EXPECT_EQ(FolderExists(c.path), c.folder) << c.path;
    EXPECT_EQ(IsRegularFile(c.path), c.regular) << c.path;
  }
}

}  // namespace
}  // namespace pelorin
