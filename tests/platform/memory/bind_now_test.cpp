// Binding every symbol at start: a program started without LD_BIND_NOW starts itself again
// with it (the same arguments), and one that has it runs on. The new start is this test
// program, running only the disabled reporter below.
#include "platform/memory/bind_now.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "support/folder_test.h"

namespace pelorin {
namespace {

constexpr const char* kReportVariable = "PELORIN_TEST_BIND_NOW_REPORT";

// Run only as the new start: writes what the process sees into the report file.
TEST(BindNowChild, DISABLED_Report) {
  const char* report = std::getenv(kReportVariable);
  ASSERT_NE(report, nullptr);
  std::ofstream out(report);
  out << "bound=" << (SymbolsBoundAtLoad() ? 1 : 0)
      << " LD_BIND_NOW=" << (std::getenv("LD_BIND_NOW") ? std::getenv("LD_BIND_NOW") : "");
}

class BindNowTest : public testing::FolderTest {};

TEST_F(BindNowTest, AProgramWithoutItStartsAgainWithEverySymbolBound) {
  const std::string report = root_ + "/report.txt";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::unsetenv("LD_BIND_NOW");
    ::setenv(kReportVariable, report.c_str(), 1);
    std::string self = "test_platform";
    std::string filter = "--gtest_filter=BindNowChild.DISABLED_Report";
    std::string disabled = "--gtest_also_run_disabled_tests";
    char* argv[] = {self.data(), filter.data(), disabled.data(), nullptr};
    EnsureSymbolsBoundAtLoad(argv);
    ::_exit(97);  // only when the new start failed
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::ifstream in(report);
  const std::string seen((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(seen, "bound=1 LD_BIND_NOW=1");
}

// Runs `start` in a child process with the reporting test's arguments and an environment of
// the report variable and `extra` (none when empty); returns what the new start reported.
std::string ReportOfStart(const std::string& report, const std::string& extra,
                          const std::function<void(char** argv, char** envp)>& start) {
  std::filesystem::remove(report);
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::string self = "test_platform";
    std::string filter = "--gtest_filter=BindNowChild.DISABLED_Report";
    std::string disabled = "--gtest_also_run_disabled_tests";
    char* argv[] = {self.data(), filter.data(), disabled.data(), nullptr};
    std::string variable = std::string(kReportVariable) + "=" + report;
    std::string more = extra;
    char* envp[] = {variable.data(), more.empty() ? nullptr : more.data(), nullptr};
    start(argv, envp);
    ::_exit(97);  // only when the new start failed
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return "start failed";
  }
  std::ifstream in(report);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The start from the pre-initialisation takes the environment it is given: the new start has
// exactly one LD_BIND_NOW, set, whether there was none or an empty one before.
TEST_F(BindNowTest, ThePreInitialisationStartsAgainWithTheGivenEnvironmentBound) {
  for (const char* before : {"", "LD_BIND_NOW="}) {
    SCOPED_TRACE(before);
    EXPECT_EQ(ReportOfStart(root_ + "/report.txt", before, EnsureSymbolsBoundBeforeStart),
              "bound=1 LD_BIND_NOW=1");
  }
}

// The launcher's start of another program file: the environment it is given, bound, whatever
// LD_BIND_NOW it held (a set one is kept as it is).
TEST_F(BindNowTest, AnotherProgramStartsWithTheGivenEnvironmentBound) {
  const struct {
    const char* before;
    const char* seen;
  } kCases[] = {{"", "bound=1 LD_BIND_NOW=1"},
                {"LD_BIND_NOW=", "bound=1 LD_BIND_NOW=1"},
                {"LD_BIND_NOW=yes", "bound=1 LD_BIND_NOW=yes"}};
  const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.before);
    EXPECT_EQ(ReportOfStart(root_ + "/report.txt", c.before,
                            [&program](char** argv, char** envp) {
                              ExecWithSymbolsBound(program.c_str(), argv, envp);
                            }),
              c.seen);
  }
}

// A program file that cannot be started: the call returns and says why.
TEST_F(BindNowTest, AMissingProgramReturnsWithTheReason) {
  std::string self = "missing";
  char* argv[] = {self.data(), nullptr};
  char* envp[] = {nullptr};
  errno = 0;
  ExecWithSymbolsBound((root_ + "/missing.bin").c_str(), argv, envp);
  EXPECT_EQ(errno, ENOENT);
}

TEST_F(BindNowTest, AProgramThatHasItRunsOn) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("LD_BIND_NOW", "1", 1);
    std::string self = "test_platform";
    std::string filter = "--gtest_filter=NothingAtAll";
    char* argv[] = {self.data(), filter.data(), nullptr};
    EnsureSymbolsBoundAtLoad(argv);
    ::_exit(SymbolsBoundAtLoad() ? 42 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 42);
}

}  // namespace
}  // namespace pelorin
