// The program in the desktop's menu: its first run writes the menu entry and the icon into the
// user's data folder; the entry starts this program, passes desktop-file-validate and names an
// icon that is there at every size; a later run leaves an entry the user changed alone.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "e2e/e2e_session.h"

namespace pelorin::e2e {
namespace {

namespace fs = std::filesystem;

class DesktopEntryTest : public E2eTest {
 protected:
  std::string Entry() const { return root_ + "/data/applications/pelorin.desktop"; }
  std::string Icons() const { return root_ + "/data/icons/hicolor"; }
  static std::string Read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

TEST_F(DesktopEntryTest, TheFirstRunPutsTheProgramIntoTheDesktopsMenu) {
  ASSERT_FALSE(fs::exists(Entry()));
  ProgramRun* run = nullptr;
  ASSERT_FALSE(StartMainWindow(run).empty());
  Screenshot("first-run");
  ASSERT_TRUE(fs::exists(Entry())) << run->ErrorOutput();
  const std::string entry = Read(Entry());
  EXPECT_NE(entry.find("\nExec=\"" + std::string(PELORIN_BINARY) + "\"\n"), std::string::npos)
      << entry;
  EXPECT_NE(entry.find("\nIcon=pelorin\n"), std::string::npos) << entry;
  for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    const std::string folder = std::to_string(size) + "x" + std::to_string(size);
    EXPECT_TRUE(fs::exists(Icons() + "/" + folder + "/apps/pelorin.png")) << folder;
  }
  EXPECT_TRUE(fs::exists(Icons() + "/scalable/apps/pelorin.svg"));
  if (RunCommand("command -v desktop-file-validate").exit_code != 0) {
    ADD_FAILURE() << "desktop-file-validate is not installed (desktop-file-utils)";
  } else {
    const CommandOutput check = RunCommand("desktop-file-validate '" + Entry() + "' 2>&1");
    EXPECT_EQ(check.exit_code, 0) << check.out;
    EXPECT_EQ(check.out, "") << "hints or warnings";
  }
  EndsCleanly(*run);
  runs_.clear();

  // The user's own change stays: a later run writes nothing over it.
  std::ofstream(Entry(), std::ios::app) << "NoDisplay=true\n";
  const std::string changed = Read(Entry());
  ASSERT_FALSE(StartMainWindow(run).empty());
  EXPECT_EQ(Read(Entry()), changed);
  EndsCleanly(*run);
}

}  // namespace
}  // namespace pelorin::e2e
