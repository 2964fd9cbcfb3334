#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "gui/control.h"
#include "gui/modal_script.h"
#include "platform/program_paths.h"
#include "platform/settings_store.h"

namespace pelorin::testing {

// Every dialog test works in its own temporary folder (settings, data and program folders in
// it), starts with a fresh settings store and leaves no queued modal answers behind.
class DialogTest : public ::testing::Test {
 public:
  // Renders a control to "<name>.png" in the folder named by PELORIN_GUI_PNG_DIR (else the
  // test's folder, removed afterwards) and returns the path.
  std::string Render(gui::Control& control, const std::string& name) {
    const char* dir = ::getenv("PELORIN_GUI_PNG_DIR");
    const std::string path =
        (dir != nullptr && *dir != '\0' ? std::string(dir) : root_) + "/" + name + ".png";
    EXPECT_TRUE(gui::RenderToPng(control, path)) << path;
    return path;
  }

 protected:
  void SetUp() override {
    char pattern[] = "/tmp/pelorin-editors-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    for (const char* sub : {"/config", "/system", "/program", "/data"}) {
      ASSERT_EQ(::mkdir((root_ + sub).c_str(), 0700), 0) << sub;
    }
    ::setenv("PELORIN_CONFIG_DIR", (root_ + "/config").c_str(), 1);
    ::setenv("PELORIN_SYSTEM_DIR", (root_ + "/system").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
    SetModuleFileName(root_ + "/program/pelorin");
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

  std::string root_;
};

}  // namespace pelorin::testing
