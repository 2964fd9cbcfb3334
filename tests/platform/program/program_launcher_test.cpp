// The program started by its launcher goes by the launcher's name: "<path>.bin" beside an
// executable "<path>", and nothing else.
#include "platform/program/program_launcher.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "support/folder_test.h"

namespace pelorin {
namespace {

class ProgramLauncherTest : public testing::FolderTest {
 protected:
  void MakeFile(const std::string& name, mode_t mode) {
    std::ofstream(root_ + "/" + name) << "#!/bin/sh\n";
    ASSERT_EQ(::chmod((root_ + "/" + name).c_str(), mode), 0);
  }
};

TEST_F(ProgramLauncherTest, TheLauncherBesideTheProgramFileNamesIt) {
  MakeFile("pelorin", 0755);
  MakeFile("pelorin.bin", 0755);
  MakeFile("tool", 0644);  // not executable
  MakeFile("tool.bin", 0755);
  ASSERT_EQ(::mkdir((root_ + "/folder").c_str(), 0755), 0);
  MakeFile("folder.bin", 0755);
  MakeFile("other.bin", 0755);  // nothing beside it
  MakeFile(".bin", 0755);       // no name before the suffix
  const struct {
    std::string file;
    std::string expected;
  } kCases[] = {
      {root_ + "/pelorin.bin", root_ + "/pelorin"},
      {root_ + "/pelorin", root_ + "/pelorin"},
      {root_ + "/tool.bin", root_ + "/tool.bin"},
      {root_ + "/folder.bin", root_ + "/folder.bin"},
      {root_ + "/other.bin", root_ + "/other.bin"},
      {root_ + "/.bin", root_ + "/.bin"},
      {"", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(LauncherOf(c.file), c.expected);
  }
}

}  // namespace
}  // namespace pelorin
