// Text files written whole.
#include "gui/text/text_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "gui/support/gui_test_support.h"
#include "platform/system/system_error.h"

namespace pelorin {
namespace {

using testing::GuiTest;

class TextFileTest : public GuiTest {};

TEST_F(TextFileTest, WriteTextFileReplacesTheFileAndReportsFailures) {
  const std::string path = root_ + "/note.txt";
  WriteTextFile(path, "first version, longer");
  WriteTextFile(path, "second");
  EXPECT_EQ(ReadFile(path), "second");
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  WriteTextFile(path, "");
  EXPECT_EQ(ReadFile(path), "");
  EXPECT_THROW(WriteTextFile(root_ + "/missing/folder/file.txt", "x"), SystemError);
  // A new file takes the mode asked for; a file that is there keeps its own.
  const std::string shared = root_ + "/shared.txt";
  WriteTextFile(shared, "for a reader", 0644);
  ASSERT_EQ(::stat(shared.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  WriteTextFile(path, "kept mode", 0644);
  EXPECT_EQ(ReadFile(path), "kept mode");
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace pelorin
