#pragma once

#include <stdlib.h>

#include <fstream>
#include <string>

#include "gui/application/application.h"
#include "gui/controls/control.h"
#include "gui/dialogs/modal_script.h"
#include "support/folder_test.h"

namespace pelorin::testing {

// The fixture of every test that shows forms on the offscreen platform: its own folders (see
// FolderTest), and no queued modal answers left behind.
class OffscreenTest : public FolderTest {
 public:
  static void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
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
    FolderTest::SetUp();
    if (HasFatalFailure()) return;
    gui::ClearModalAnswers();
  }

  void TearDown() override {
    EXPECT_EQ(gui::PendingModalAnswers(), 0u) << "answers queued but never used";
    gui::ClearModalAnswers();
    // A test that asked the program to end leaves the next one a running application.
    if (App().Terminated()) App().Resume();
    FolderTest::TearDown();
  }

  static gui::Application& App() { return *gui::Application::Current(); }
};

}  // namespace pelorin::testing
