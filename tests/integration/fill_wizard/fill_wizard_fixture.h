#pragma once

// The fixture of the wizard's window tests: a shell with databases, a web form, message boxes
// answered like a user, and the wizard run with a user's actions once its first page is up.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/application/gui_thread.h"
#include "gui/dialogs/modal_script.h"
#include "gui/forms/form.h"
#include "integration/fill_wizard/fill_wizard.h"
#include "integration/fill_wizard/fill_wizard_test_support.h"
#include "integration/fill_wizard/fill_wizard_window.h"
#include "platform/settings/settings_store.h"
#include "support/offscreen_test.h"

namespace pelorin::wizard_testing {

class FillWizardTest : public pelorin::testing::OffscreenTest {
 protected:
  void SetUp() override {
    OffscreenTest::SetUp();
    RegisterDefaultCryptAlgorithms();
    SetUserFormatSettings(model_testing::TestFormat());
    previous_handler_ = gui::SetUnansweredModalHandler([this](gui::Form& form) {
      const gui::Control* text = form.FindChild("MsgText");
      unanswered_.push_back(text != nullptr ? text->Text() : form.Caption());
      form.SetModalResult(gui::kModalCancel);
    });
  }
  void TearDown() override {
    gui::SetUnansweredModalHandler(std::move(previous_handler_));
    EXPECT_TRUE(unanswered_.empty()) << "unexpected box: " << unanswered_.front();
    OffscreenTest::TearDown();
  }

  // Answers the next message box: notes its text, ticks "Never ask me again" when asked to and
  // clicks the button.
  void AnswerBox(const std::string& button, bool tick = false) {
    gui::QueueModalAnswer([this, button, tick](gui::Form& box) {
      boxes_.push_back(box.FindChild("MsgText")->Text());
      if (tick) gui::ClickButton(box, "Never ask me again");
      EXPECT_TRUE(gui::ClickButton(box, button)) << button;
    });
  }

  std::unique_ptr<FillWizardHost> Prepared(bool fill_mode) {
    auto host = CreateFillWizardHost(nullptr);
    host->Wizard().FillMode = fill_mode;
    host->Wizard().Form = &form_;
    PrepareFillWizard(host->Wizard());
    return host;
  }

  // Runs the wizard with `user` acting once its first page is up; a run the actions leave
  // going is cancelled (and fails the test).
  int Run(FillWizard& wizard, std::function<void(FillWizardWindow&)> user) {
    auto running = std::make_shared<bool>(true);
    ActWhenShown(wizard, std::move(user), running, 100);
    const int result = ExecuteFillWizard(wizard);
    *running = false;
    return result;
  }
  // The wizard handles the messages queued before it shows its first page itself: the
  // actions wait in the queue until a page is up.
  static void ActWhenShown(FillWizard& wizard, std::function<void(FillWizardWindow&)> user,
                           std::shared_ptr<bool> running, int tries) {
    gui::RunOnGuiThread([&wizard, user, running, tries] {
      if (!*running) return;
      if (wizard.CurrentPage < 0 && tries > 0) {
        ActWhenShown(wizard, user, running, tries - 1);
        return;
      }
      if (wizard.Result == 0) user(*wizard.Window());
      gui::RunOnGuiThread([&wizard, running] {
        if (*running && wizard.Result == 0) {
          ADD_FAILURE() << "the wizard is still on page " << wizard.CurrentPage;
          wizard.Window()->ClickCancel();
        }
      });
    });
  }

  static int ReadSetting(const std::string& key, int fallback) {
    SettingsGroup group(false);
    return AppSettings().ReadInteger("", key, fallback);
  }
  static void WriteSetting(const std::string& key, int value) {
    SettingsGroup group(true);
    AppSettings().WriteInteger("", key, value);
  }

  WizardShell shell_;
  TFormData form_;
  std::vector<std::string> boxes_;
  std::vector<std::string> unanswered_;
  gui::ModalAnswer previous_handler_;
};

}  // namespace pelorin::wizard_testing
