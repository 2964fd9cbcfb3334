#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "gui/application.h"
#include "gui/control.h"
#include "gui/modal_script.h"
#include "platform/program_paths.h"
#include "platform/settings_store.h"

namespace pelorin::testing {

// The fixture of every test that shows forms on the offscreen platform: each test works in its
// own temporary folder (settings, data and program folders inside it), starts with a fresh
// settings store and leaves no queued modal answers behind.
class OffscreenTest : public ::testing::Test {
 public:
  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  static void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
  }
  static bool FileExists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
  }

  // Renders a control to "<name>.png" in the folder named by PELORIN_GUI_PNG_DIR (else the
  // test's folder, removed afterwards) and returns the path; the test fails when it cannot.
  std::string Render(gui::Control& control, const std::string& name) {
    const char* dir = ::getenv("PELORIN_GUI_PNG_DIR");
    const std::string path =
        (dir != nullptr && *dir != '\0' ? std::string(dir) : root_) + "/" + name + ".png";
    EXPECT_TRUE(gui::RenderToPng(control, path)) << path;
    return path;
  }

 protected:
  void SetUp() override {
    char pattern[] = "/tmp/pelorin-offscreen-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    config_ = root_ + "/config";
    system_ = root_ + "/system";
    program_ = root_ + "/program";
    data_ = root_ + "/data";
    for (const std::string& dir : {config_, system_, program_, data_}) {
      ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0) << dir;
    }
    ::setenv("PELORIN_CONFIG_DIR", config_.c_str(), 1);
    ::setenv("PELORIN_SYSTEM_DIR", system_.c_str(), 1);
    ::setenv("XDG_DATA_HOME", data_.c_str(), 1);
    SetModuleFileName(program_ + "/pelorin");
    SetProgramPath("");
    FreeAppSettings();
    gui::ClearModalAnswers();
  }

  void TearDown() override {
    EXPECT_EQ(gui::PendingModalAnswers(), 0u) << "answers queued but never used";
    gui::ClearModalAnswers();
    FreeAppSettings();
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  static gui::Application& App() { return *gui::Application::Current(); }

  std::string root_, config_, system_, program_, data_;
};

}  // namespace pelorin::testing
