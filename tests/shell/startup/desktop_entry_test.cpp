// The program's entry in the desktop's menu: written with its icon into the user's data folder
// when there is none, the program's path quoted by the entry's rules, left alone when there is
// one, and a folder that cannot be written costing the start nothing.
#include "shell/startup/desktop_entry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>

#include "gui/drawing/image.h"
#include "gui/drawing/program_icon.h"
#include "support/offscreen_test.h"

namespace pelorin::shell {
namespace {

class DesktopEntryTest : public pelorin::testing::OffscreenTest {
 protected:
  static uint32_t Mode(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
  }
  // What desktop-file-validate says of an entry file, and its exit status (-1: it is not
  // installed, package desktop-file-utils).
  static std::pair<int, std::string> Validate(const std::string& file) {
    FILE* pipe = ::popen(("desktop-file-validate '" + file + "' 2>&1").c_str(), "r");
    if (pipe == nullptr) return {-1, "cannot run desktop-file-validate"};
    std::string said;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) said += buffer;
    const int status = ::pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, said};
  }
  std::string Entry() const { return data_ + "/applications/pelorin.desktop"; }
  std::string Icons() const { return data_ + "/icons/hicolor"; }
};

TEST_F(DesktopEntryTest, AFirstStartWritesTheIconAndThenTheEntryIntoTheUsersDataFolder) {
  const DesktopEntryPlace place = UserDesktopEntryPlace();
  EXPECT_EQ(place.entry, Entry());
  EXPECT_EQ(place.icons, Icons());
  ASSERT_TRUE(InstallDesktopEntry("/opt/pelorin/pelorin"));
  EXPECT_EQ(ReadFile(Entry()),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Version=1.4\n"
            "Name=Pelorin\n"
            "GenericName=Password Manager\n"
            "Comment=Keep passwords in encrypted databases\n"
            "Exec=\"/opt/pelorin/pelorin\"\n"
            "Icon=pelorin\n"
            "Terminal=false\n"
            "Categories=Utility;\n"
            "Keywords=password;passwords;database;encryption;\n"
            "StartupNotify=true\n");
  EXPECT_EQ(Mode(Entry()), 0644u);
  EXPECT_EQ(Mode(data_ + "/applications"), 0755u);
  for (const int size : gui::kProgramIconSizes) {
    SCOPED_TRACE(size);
    const std::string file =
        Icons() + "/" + std::to_string(size) + "x" + std::to_string(size) + "/apps/pelorin.png";
    const gui::Image icon = gui::Image::FromFile(file);
    EXPECT_EQ(icon.Width(), size);
    EXPECT_EQ(icon.Height(), size);
    EXPECT_EQ(Mode(file), 0644u);
  }
  EXPECT_EQ(ReadFile(Icons() + "/scalable/apps/pelorin.svg"), gui::ProgramIconSvg());

  // A later start, or one from elsewhere, leaves the entry as it is: also the user's own.
  WriteFile(Entry(), "[Desktop Entry]\nName=Mine\n");
  EXPECT_FALSE(InstallDesktopEntry("/elsewhere/pelorin"));
  EXPECT_EQ(ReadFile(Entry()), "[Desktop Entry]\nName=Mine\n");
}

TEST_F(DesktopEntryTest, TheProgramsPathIsQuotedByTheEntrysRules) {
  struct Case {
    std::string program;
    std::string exec;  // empty: no entry can hold the path
  };
  const Case cases[] = {
      {"/home/jo/my builds/pelorin", "Exec=\"/home/jo/my builds/pelorin\"\n"},
      {"/a\"b`c$d/pelorin", "Exec=\"/a\\\\\"b\\\\`c\\\\$d/pelorin\"\n"},
      {"/a\\b/pelorin", "Exec=\"/a\\\\\\\\b/pelorin\"\n"},
      {"/100%/pelorin", "Exec=\"/100%%/pelorin\"\n"},
      {"/a\nb/pelorin", ""},
      {"/a\tb/pelorin", ""},
      {"/caf\xc3\xa9/pelorin", "Exec=\"/caf\xc3\xa9/pelorin\"\n"},
      {"/caf\xe9/pelorin", ""},  // not UTF-8
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    const std::string text = DesktopEntryText(c.program);
    if (c.exec.empty()) {
      EXPECT_EQ(text, "");
      EXPECT_FALSE(InstallDesktopEntry(c.program));
      EXPECT_FALSE(FileExists(Entry())) << "nothing is written for a path no entry can hold";
    } else {
      EXPECT_NE(text.find("\n" + c.exec), std::string::npos) << text;
      // The desktop's own check takes the entry without a word.
      const std::string file = data_ + "/check.desktop";
      WriteFile(file, text);
      const auto [status, said] = Validate(file);
      EXPECT_EQ(status, 0) << said;
      EXPECT_EQ(said, "") << "hints or warnings";
    }
  }
}

TEST_F(DesktopEntryTest, AFolderThatCannotBeWrittenCostsTheStartNothingAndALaterStartTriesAgain) {
  // A file where the folder of menu entries belongs (also the owner of everything cannot make
  // a folder there).
  WriteFile(data_ + "/applications", "");
  EXPECT_FALSE(InstallDesktopEntry("/opt/pelorin/pelorin"));
  ::unlink((data_ + "/applications").c_str());
  EXPECT_FALSE(FileExists(Entry()));
  EXPECT_TRUE(InstallDesktopEntry("/opt/pelorin/pelorin"));
  EXPECT_TRUE(FileExists(Entry()));
}

// An icon folder that is a file: the icons cannot be written, so no entry names them.
TEST_F(DesktopEntryTest, WithoutItsIconNoEntryIsWritten) {
  ASSERT_EQ(::mkdir((data_ + "/icons").c_str(), 0700), 0);
  WriteFile(Icons(), "not a folder");
  EXPECT_FALSE(InstallDesktopEntry("/opt/pelorin/pelorin"));
  EXPECT_FALSE(FileExists(Entry()));
}

}  // namespace
}  // namespace pelorin::shell
