// A portable copy of the program whose settings file beside it is in UTF-16, which the program
// reads as damaged lines and cannot write: OK in the options dialog keeps the settings in memory
// and the program says so once; the file stays byte for byte as it was. At 1x and 1.5x.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "e2e/e2e_session.h"

namespace pelorin::e2e {
namespace {

namespace fs = std::filesystem;

class ForeignSettingsFileTest : public ScaledE2eTest {
 protected:
  void SetUp() override {
    ScaledE2eTest::SetUp();
    if (IsSkipped()) return;
    app_ = root_ + "/app/";
    fs::create_directories(app_);
    // The program under its own name, in a folder of its own (a hard link where the folders
    // share a file system, else a copy), with its settings file beside it.
    for (const std::string suffix : {"", ".bin"}) {
      std::error_code error;
      fs::create_hard_link(PELORIN_BINARY + suffix, app_ + "pelorin" + suffix, error);
      if (error) fs::copy_file(PELORIN_BINARY + suffix, app_ + "pelorin" + suffix);
    }
    for (const char c : std::string("[Options]\r\nLanguage=eng\r\n")) {
      utf16_ += c;
      utf16_ += '\0';
    }
    std::ofstream(Ini(), std::ios::binary) << utf16_;
  }
  std::string Ini() const { return app_ + "pelorin.ini"; }
  std::string Read(const std::string& path) const {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ProgramRun& StartCopy() {
    const std::string run = std::to_string(started_++);
    std::map<std::string, std::string> environment = environment_;
    environment.emplace("PELORIN_STATE_REPORT", root_ + "/state-" + run + ".txt");
    runs_.push_back(std::make_unique<ProgramRun>(std::vector<std::string>{app_ + "pelorin"},
                                                 environment, root_ + "/stderr-" + run + ".txt"));
    return *runs_.back();
  }

  std::string app_;
  std::string utf16_;
};

TEST_P(ForeignSettingsFileTest, SettingsAreKeptInMemoryAndTheUserIsToldOnce) {
  ProgramRun& run = StartCopy();
  const std::string main = WaitForMainWindow(run);
  ASSERT_FALSE(main.empty());
  SendKeys(main, "alt+t");
  SendKeys(main, "Up Return");
  const std::string options = WaitForWindow("Options", 10s);
  ASSERT_FALSE(options.empty()) << run.ErrorOutput();
  SendKeys(options, "Return");
  ASSERT_TRUE(WaitWindowGone("Options")) << run.ErrorOutput();

  const std::string told = "The settings file " + Ini() +
                           " is in UTF-16, which this program cannot write. Changed settings are "
                           "kept until the program ends; the file stays as it is.";
  WaitForState(
      run,
      [&](const std::string& state) {
        return HasLine(state, {"window \"Warning\"", "modal"}) &&
               HasLine(state, {"memo " + Quoted(told)});
      },
      "no notice of the settings kept in memory");
  const std::string box = WaitForWindow("Warning");
  ASSERT_FALSE(box.empty()) << run.ErrorOutput();
  ScaledShot("settings-kept-in-memory");
  SendKeys(box, "Return");
  ASSERT_TRUE(WaitWindowGone("Warning"));
  EXPECT_EQ(Read(Ini()), utf16_) << "the file stays byte for byte";
  EndsCleanly(run);
  EXPECT_EQ(Read(Ini()), utf16_) << "also after the end of the run";
}

INSTANTIATE_TEST_SUITE_P(Scales, ForeignSettingsFileTest, ::testing::Values("1", "1.5"), ScaleName);

}  // namespace
}  // namespace pelorin::e2e
