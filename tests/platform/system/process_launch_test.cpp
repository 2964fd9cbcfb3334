/*
 * Starts small programs through StartProcess and checks that arguments arrive unchanged, that a
 * failed start gives an error text, and that CommandLineText quotes an argument list as a shell
 * would need it. The argument test writes a shell script into the test folder, launches it and
 * polls for its output file, since the script runs in a process of its own.
 */
#include "platform/system/process_launch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "platform/support/platform_test_env.h"

namespace pelorin {
namespace {

using testing::PlatformTest;

class ProcessLaunchTest : public PlatformTest {
 protected:
  // A program that writes each of its arguments on a line of `out` and then renames the file
  // into place, so a reader never sees half of it.
  std::string RecordingProgram(const std::string& out) {
    const std::string path = root_ + "/record-args";
    std::ofstream script(path);
    script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << out
           << ".part'\nmv '" << out << ".part' '" << out << "'\n";
    // The script must be closed before it is started: closing flushes the text, and Linux refuses
    // to execute a file that is still open for writing.
    script.close();
    ::chmod(path.c_str(), 0700);
    return path;
  }
  // Waits (bounded) for a file to appear.
  bool WaitForFile(const std::string& path) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
      if (FileExists(path)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
};

TEST_F(ProcessLaunchTest, ArgumentsReachTheProgramAsTheyStandWithoutAShell) {
  const std::string out = root_ + "/args.txt";
  const std::string program = RecordingProgram(out);
  const std::string canary = root_ + "/canary";
  std::string error;
  // Each argument would change if a shell read it: "a;touch ..." and "$(touch ...)" would create
  // the canary file, and the quotes around q would vanish.
  ASSERT_TRUE(StartProcess(
      {program, "two words", "a;touch " + canary, "$(touch " + canary + ")", "`id`", "'q'"}, error))
      << error;
  ASSERT_TRUE(WaitForFile(out));
  EXPECT_EQ(ReadFile(out),
            "two words\na;touch " + canary + "\n$(touch " + canary + ")\n`id`\n'q'\n");
  EXPECT_FALSE(FileExists(canary));
}

TEST_F(ProcessLaunchTest, AProgramThatCannotStartIsReported) {
  std::string error;
  EXPECT_FALSE(StartProcess({root_ + "/no-such-program"}, error));
  EXPECT_EQ(error, "No such file or directory");
  EXPECT_FALSE(StartProcess({}, error));
  // Looked up on PATH by name.
  EXPECT_FALSE(StartProcess({"pelorin-no-such-program-on-path"}, error));
}

TEST_F(ProcessLaunchTest, CommandLineTextQuotesWhatAShellWouldRead) {
  struct Case {
    std::vector<std::string> argv;
    const char* text;
  };
  // An empty argument has to show as '' or it would be lost from the line. A single quote cannot
  // stand inside single quotes, so the quoting ends, an escaped quote follows and quoting starts
  // again: it's becomes 'it'\''s'.
  const Case cases[] = {
      {{"xdg-open", "https://example.com/a?b=1"}, "xdg-open 'https://example.com/a?b=1'"},
      {{"/usr/bin/tool", "-v", "two words"}, "/usr/bin/tool -v 'two words'"},
      {{"run", "$(reboot);x", ""}, "run '$(reboot);x' ''"},
      {{"run", "it's"}, "run 'it'\\''s'"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CommandLineText(c.argv), c.text);
  }
}

}  // namespace
}  // namespace pelorin
