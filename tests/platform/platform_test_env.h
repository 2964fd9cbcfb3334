#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "platform/program_paths.h"
#include "platform/settings_store.h"
#include "platform/trusted_file.h"

namespace pelorin::testing {

// The unprivileged user that RunAsOtherUser switches to when the tests run as root.
inline constexpr uid_t kOtherUser = 65534;

// Runs `check` in a child process as an unprivileged user (when we are root) and returns its
// exit status (99 when it did not exit normally); root can write any file, so this is how a
// read-only file or folder shows as such.
int RunAsOtherUser(const std::function<int()>& check);

// Every test works in its own temporary folder: the user's and the machine's settings folders
// (PELORIN_CONFIG_DIR, PELORIN_SYSTEM_DIR), the data folder (XDG_DATA_HOME) and the program's
// folder (the module file name) all lie inside it.
class PlatformTest : public ::testing::Test {
 public:
  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

 protected:
  void SetUp() override {
    char pattern[] = "/tmp/pelorin-platform-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    config_ = root_ + "/config";
    system_ = root_ + "/system";
    program_ = root_ + "/program";
    data_ = root_ + "/data";
    for (const std::string& dir : {config_, system_, system_ + "/policies", program_, data_}) {
      ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0) << dir;
    }
    ::setenv("PELORIN_CONFIG_DIR", config_.c_str(), 1);
    ::setenv("PELORIN_SYSTEM_DIR", system_.c_str(), 1);
    ::setenv("XDG_DATA_HOME", data_.c_str(), 1);
    SetModuleFileName(program_ + "/pelorin");
    SetProgramPath("");
    FreeAppSettings();
    // Without root the fixture files are the tester's own; trust them like root's.
    SetTrustedOwnerForTesting(::geteuid());
  }

  void TearDown() override {
    FreeAppSettings();
    SetTrustedOwnerForTesting(0);
    std::error_code ignored;
    std::filesystem::permissions(root_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(root_, ignored);
  }

  static void WriteFile(const std::string& path, const std::string& content, mode_t mode = 0600) {
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << content;
      ASSERT_TRUE(out.good()) << path;
    }
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
  }

  static bool FileExists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
  }

  // The per-user policy file, the machine file and the user's registry file.
  std::string UserPolicyFile() const;
  std::string MachineFile() const { return system_ + "/machine.reg"; }
  std::string UserRegistryFile() const { return config_ + "/registry.reg"; }
  std::string PortableIni() const { return program_ + "/pelorin.ini"; }

  std::string root_, config_, system_, program_, data_;
};

}  // namespace pelorin::testing
