#pragma once

// The fixture of the tests that drive a main window of their own (offscreen) over the database
// folders of DiscoveryTest: the test format settings, the main form's handlers empty but for
// those the test installs (InstallHandlers, before the form is made), an applet with its main
// form, and afterwards the form's tree and list emptied, the main form's link and
// the handlers as they were.

#include <memory>

#include "database/items/field_value_format.h"
#include "database/support/model_test_support.h"
#include "gui/controls/list_view.h"
#include "gui/controls/tree_view.h"
#include "shell/databases/discovery_test_support.h"
#include "shell/mainwindow/applet.h"
#include "shell/mainwindow/main_form.h"
#include "shell/mainwindow/main_form_handlers.h"

namespace pelorin::shell::testing {

class MainFormTest : public DiscoveryTest {
 protected:
  void SetUp() override {
    DiscoveryTest::SetUp();
    SetUserFormatSettings(model_testing::TestFormat());
    Handlers() = MainFormHandlers{};
    InstallHandlers(Handlers());
    // What the link was before this test's window bound itself to it.
    applet_ = std::make_unique<TApplet>();
    mf_ = NewMainForm(*applet_);
  }
  void TearDown() override {
    mf_->Ui().RecordList->SetTag(0);
    mf_->Ui().Tree->Clear();
    applet_.reset();
    Handlers() = MainFormHandlers{};
    DiscoveryTest::TearDown();
  }

  // The handlers the test's main form works with.
  virtual void InstallHandlers(MainFormHandlers& /*handlers*/) {}

  std::unique_ptr<TApplet> applet_;
  TMainForm* mf_ = nullptr;
};

}  // namespace pelorin::shell::testing
