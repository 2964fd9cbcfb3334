#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "platform/program/program_paths.h"
#include "platform/settings/settings_store.h"

namespace pelorin::testing {

// Every test works in its own temporary folder: the user's and the machine's settings folders
// (PELORIN_CONFIG_DIR, PELORIN_SYSTEM_DIR), the data folder (XDG_DATA_HOME) and the program's
// folder (the module file name) all lie inside it, and the settings store starts afresh. A
// runtime folder (XDG_RUNTIME_DIR) that a test points inside its folder is given back at the end.
class FolderTest : public ::testing::Test {
 public:
  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  static bool FileExists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
  }

 protected:
  void SetUp() override {
    char pattern[] = "/tmp/pelorin-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    config_ = root_ + "/config";
    system_ = root_ + "/system";
    program_ = root_ + "/program";
    data_ = root_ + "/data";
    if (const char* runtime = ::getenv("XDG_RUNTIME_DIR")) runtime_before_ = runtime;
    for (const std::string& dir : {config_, system_, program_, data_}) {
      ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0) << dir;
    }
    ::setenv("PELORIN_CONFIG_DIR", config_.c_str(), 1);
    ::setenv("PELORIN_SYSTEM_DIR", system_.c_str(), 1);
    ::setenv("XDG_DATA_HOME", data_.c_str(), 1);
    SetModuleFileName(program_ + "/pelorin");
    SetProgramPath("");
    FreeAppSettings();
  }

  void TearDown() override {
    FreeAppSettings();
    if (runtime_before_) {
      ::setenv("XDG_RUNTIME_DIR", runtime_before_->c_str(), 1);
    } else {
      ::unsetenv("XDG_RUNTIME_DIR");
    }
    std::error_code ignored;
    // A test may have made its folder read-only.
    std::filesystem::permissions(root_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(root_, ignored);
  }

  std::string root_, config_, system_, program_, data_;

 private:
  std::optional<std::string> runtime_before_;
};

}  // namespace pelorin::testing
