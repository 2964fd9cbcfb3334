// The list of running processes over a proc folder: the executable's file name from its link,
// the fallbacks where the link may not be read, and entries that are no process.
#include "platform/system/process_list.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "crypto/exception.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;

// Builds a small imitation of /proc in a temporary folder, one subfolder per process, so that the
// names and the order of the list are known in advance.
class ProcessListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so the pattern has to be a writable
    // array.
    char pattern[] = "/tmp/pelorin-proc-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  // remove_all deletes symbolic links without following them, so the programs the exe links point
  // to are not touched.
  void TearDown() override { fs::remove_all(root_); }

  // An empty argument leaves its entry out, which is how a test makes a process without a readable
  // link, command line or short name.
  void Process(const std::string& pid, const std::string& exe, const std::string& cmdline,
               const std::string& comm) {
    fs::create_directories(root_ + "/" + pid);
    if (!exe.empty()) fs::create_symlink(exe, root_ + "/" + pid + "/exe");
    if (!cmdline.empty()) std::ofstream(root_ + "/" + pid + "/cmdline") << cmdline;
    if (!comm.empty()) std::ofstream(root_ + "/" + pid + "/comm") << comm;
  }

  std::string root_;
};

TEST_F(ProcessListTest, TheNameComesFromTheLinkElseTheCommandLineElseTheShortName) {
  Process("12", "/opt/agent/DPAgnt.exe", std::string("ignored\0", 8), "ignored\n");
  Process("7", "/usr/bin/firefox-esr (deleted)", "", "");
  // The explicit length keeps the NUL bytes that separate arguments; built from a plain C string,
  // the text would end after the first one.
  Process("300", "", std::string("/usr/lib/chromium/chromium\0--type=renderer\0", 44),
          "chromium\n");
  Process("4000", "", "", "kworker/0:1\n");
  Process("55", "", "", "");  // ended while the list was read
  fs::create_directories(root_ + "/self");
  fs::create_directories(root_ + "/sys");
  const std::vector<ProcessEntry> list = ListProcesses(root_);
  ASSERT_EQ(list.size(), 4u);
  // The order is by number, not by creation or by text: 12 was made before 7, and as text "12"
  // would sort before "7". Process 55 has no name to offer, and self and sys are not numbers, so
  // four entries remain.
  const std::pair<pid_t, std::string> expected[] = {
      {7, "firefox-esr"}, {12, "DPAgnt.exe"}, {300, "chromium"}, {4000, "kworker/0:1"}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(list[i].pid, expected[i].first);
    EXPECT_EQ(list[i].image_name, expected[i].second);
  }
}

TEST_F(ProcessListTest, TheRealListHoldsThisProgramAndAMissingFolderRaises) {
  const std::vector<ProcessEntry> list = ListProcesses();
  const auto self = std::find_if(list.begin(), list.end(),
                                 [](const ProcessEntry& e) { return e.pid == ::getpid(); });
  ASSERT_NE(self, list.end());
  EXPECT_EQ(self->image_name, fs::read_symlink("/proc/self/exe").filename().string());
  EXPECT_THROW(ListProcesses(root_ + "/missing"), Exception);
}

}  // namespace
}  // namespace pelorin
